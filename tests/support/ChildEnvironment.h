// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#pragma once

// The environment of a test's child program, for a library preloaded into it or a tracer.

#include <QProcessEnvironment>
#include <QStringList>

enum class Tracer { None, Strace };

// The child's environment: this process's, with settings (such as "CALL_FAULT=fsync") added.
inline QProcessEnvironment childEnvironment(const QStringList& settings, Tracer tracer = Tracer::None)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QStringList asanOptions = environment.value(QStringLiteral("ASAN_OPTIONS")).split(u':', Qt::SkipEmptyParts);
    // A sanitizer build wants its runtime first among preloaded libraries; ours need none.
    asanOptions << QStringLiteral("verify_asan_link_order=0");
    // Its leak check stops the program's threads by tracing them, which a traced program refuses.
    if (tracer == Tracer::Strace)
        asanOptions << QStringLiteral("detect_leaks=0");
    environment.insert(QStringLiteral("ASAN_OPTIONS"), asanOptions.join(u':'));
    for (const QString& setting : settings)
        environment.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    return environment;
}

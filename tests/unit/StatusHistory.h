// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Controls.h"

#include <QStringList>

// Every text a label is given while this lives, in order.
class StatusHistory
{
public:
    explicit StatusHistory(platform::Label& label)
        : m_connection(QObject::connect(&label, &platform::Label::textChanged,
                                        [this](const QString& text) { m_texts.append(text); }))
    {
    }
    ~StatusHistory() { QObject::disconnect(m_connection); }
    StatusHistory(const StatusHistory&) = delete;
    StatusHistory& operator=(const StatusHistory&) = delete;

    const QStringList& texts() const { return m_texts; }

private:
    QStringList m_texts;
    QMetaObject::Connection m_connection;
};

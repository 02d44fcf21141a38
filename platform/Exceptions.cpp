// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "platform/Exceptions.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace platform {

// m_message is declared before m_utf8, so it is set first; the UTF-8 copy lives as long as the
// exception, which keeps what()'s pointer valid.
Exception::Exception(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{
}

namespace {

QString demangled(const std::type_info& type)
{
    int status = 0;
    // __cxa_demangle returns malloc'd memory, freed by the unique_ptr; on a nonzero status the
    // mangled name is shown as it is.
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : type.name());
}

} // namespace

FailureDescription DescribeFailure(std::exception_ptr failure)
{
    try {
        // The platform Exception is caught before std::exception, from which it derives, so its
        // own ClassName is used.
        std::rethrow_exception(failure);
    } catch (const Exception& e) {
        return {e.ClassName(), e.Message()};
    } catch (const std::exception& e) {
        return {demangled(typeid(e)), QString::fromUtf8(e.what())};
    } catch (...) {
        // For a thrown value of no known base, the ABI still gives its type; if even that is null,
        // the name is "unknown".
        const std::type_info* type = abi::__cxa_current_exception_type();
        return {type ? demangled(*type) : QStringLiteral("unknown"),
                QStringLiteral("Unknown failure")};
    }
}

} // namespace platform

#pragma once
#include <QString>
#include <exception>
#include <string>

// Failures travel as exceptions carrying Chinese text; each command catches them and shows the
// error box with its fixed prefix followed by message().
class AppError : public std::exception
{
public:
    explicit AppError(QString message) : m_message(std::move(message)), m_utf8(m_message.toStdString()) {}
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

// The text of any exception, for the error boxes.
inline QString ErrorText(const std::exception &e)
{
    if (auto a = dynamic_cast<const AppError *>(&e))
        return a->message();
    return QString::fromUtf8(e.what());
}

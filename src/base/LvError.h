#pragma once

#include <QString>
#include <stdexcept>

// The one kind of error the program raises: it carries a Portuguese message that the windows show
// as it stands and that the send queue writes into an order's row after "Erro: ".
class ELumivista : public std::runtime_error
{
public:
    explicit ELumivista(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }

    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

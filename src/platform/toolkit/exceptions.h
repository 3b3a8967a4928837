#pragma once
// Failures travel as exceptions carrying a message text. The application object
// catches them where a handler is dispatched and shows the message in its error box.
#include <QString>
#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toStdString()) {}
    const QString& Message() const { return FMessage; }
    const char* what() const noexcept override { return FUtf8.c_str(); }

private:
    QString FMessage;
    std::string FUtf8;
};

// A text that is not an integer.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A failed file-system operation; ErrorCode is the code its message was made from.
class EInOutError : public Exception {
public:
    EInOutError(QString message, int code) : Exception(std::move(message)), ErrorCode(code) {}
    int ErrorCode;
};

// The media player could not open a sound.
class EMCIDeviceError : public Exception {
public:
    using Exception::Exception;
};

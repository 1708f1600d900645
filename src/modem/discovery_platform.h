#pragma once
// What adapter discovery needs of the system: the local interface list and a way to run the network tools.
// Discovery and repair are written against these two interfaces; tests hand in recording fakes.
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <stdexcept>

namespace parlune::modem {

struct InterfaceAddress {
    bool ipv4 = false;
    QString text;  // dotted decimal for IPv4
};

struct LocalInterface {
    QString name;  // the name the network tools use for the adapter
    QList<InterfaceAddress> addresses;
};

class InterfaceLister {
public:
    virtual ~InterfaceLister() = default;
    // Read afresh at every call; throws when the list cannot be read.
    virtual QList<LocalInterface> interfaces() const = 0;
};

struct ProcessResult {
    int exit_code = 0;
    QString standard_output;
    QString standard_error;
};

// The program could not be started, or it ran over its time and was killed.
class ProcessError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    // Runs `program` with `arguments`; throws ProcessError when it cannot start or runs over `timeout`.
    virtual ProcessResult run(const QString& program, const QStringList& arguments,
                              std::chrono::milliseconds timeout) = 0;
    // Runs one command line whose first word names the program. The rest reaches the program as written
    // (no shell is involved on any system).
    virtual ProcessResult run_command_line(const QString& command_line,
                                           std::chrono::milliseconds timeout) = 0;
};

// Qt's interface list: on Windows the adapter names that PowerShell and netsh use, elsewhere the system
// names.
class SystemInterfaceLister : public InterfaceLister {
public:
    QList<LocalInterface> interfaces() const override;
};

// QProcess on the calling thread. On Windows no console window opens and tool output is read in the
// console (OEM) code page; elsewhere it is read as UTF-8.
class SystemProcessRunner : public ProcessRunner {
public:
    ProcessResult run(const QString& program, const QStringList& arguments,
                      std::chrono::milliseconds timeout) override;
    ProcessResult run_command_line(const QString& command_line, std::chrono::milliseconds timeout) override;
};

}  // namespace parlune::modem

/*
 * Gives adapter discovery Qt's interface list and a process runner that blocks the calling thread
 * until the tool ends or its time is up. Both ways of running a tool set just the program and its
 * arguments, then share run_prepared for the start, the waiting and the decoding. A failed start
 * or an overrun leaves as ProcessError, while a tool that ended by itself comes back as a result,
 * whatever its exit code, for the caller to judge.
 */
#include "modem/discovery_platform.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>
#include <QProcess>
#include <climits>

#ifdef Q_OS_WIN
#include "base/win32/win32.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>  // CREATE_NO_WINDOW
#endif

namespace parlune::modem {

QList<LocalInterface> SystemInterfaceLister::interfaces() const {
    QList<LocalInterface> result;
    const auto all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : all) {
        LocalInterface entry;
#ifdef Q_OS_WIN
        // The friendly name ("Ethernet 3") is what Get-NetAdapter prints and what netsh accepts.
        entry.name = iface.humanReadableName();
#else
        entry.name = iface.name();
#endif
        const auto addresses = iface.addressEntries();
        for (const QNetworkAddressEntry& a : addresses) {
            const QHostAddress ip = a.ip();
            // IPv6 entries stay in the list with the flag false, so callers must test it before
            // reading the text as dotted decimal. An adapter without addresses is listed too, with
            // an empty list.
            entry.addresses.append({ip.protocol() == QAbstractSocket::IPv4Protocol, ip.toString()});
        }
        result.append(entry);
    }
    return result;
}

namespace {

QString decode_output(const QByteArray& bytes) {
#ifdef Q_OS_WIN
    // Console tools write in the OEM code page, not in the ANSI one that Qt calls "System".
    const auto text = base::win32::decode_oem(bytes.toStdString());
    // When the OEM conversion gives nothing, the local 8-bit decoding still yields some text to
    // parse or log.
    if (!text)
        return QString::fromLocal8Bit(bytes);
    return QString::fromStdWString(*text);
#else
    return QString::fromUtf8(bytes);
#endif
}

int to_msecs(std::chrono::milliseconds timeout) {
    const auto ms = timeout.count();
    // QProcess takes -1 as "wait for ever", so a negative time becomes 0 instead of removing the
    // limit.
    if (ms < 0)
        return 0;
    return ms > INT_MAX ? INT_MAX : int(ms);
}

ProcessResult run_prepared(QProcess& process, const QString& shown, std::chrono::milliseconds timeout) {
    // Kept apart so that error messages do not mix with the output that discovery parses.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // A tool that asks for input meets the end of the file at once instead of waiting until the
    // limit.
    process.setStandardInputFile(QProcess::nullDevice());
#ifdef Q_OS_WIN
    process.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* args) { args->flags |= CREATE_NO_WINDOW; });
#endif
    // The limit counts separately for the start and for the run, so a call can last longer than
    // one limit.
    const int ms = to_msecs(timeout);
    process.start();
    if (!process.waitForStarted(ms)) {
        // Taken before kill, which could replace it with an error of its own.
        const QString reason = process.errorString();
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(2000);
        }
        throw ProcessError(
            (shown + QStringLiteral(": cannot start (") + reason + QStringLiteral(")")).toStdString());
    }
    if (!process.waitForFinished(ms)) {
        // The short wait after kill lets the process end before the caller's QProcess object is
        // destroyed.
        process.kill();
        process.waitForFinished(2000);
        throw ProcessError((shown + QStringLiteral(": no answer within ") +
                            QString::number(timeout.count() / 1000.0) + QStringLiteral(" s, stopped"))
                               .toStdString());
    }
    ProcessResult result;
    // A crashed tool has no exit code of its own: never let it read as a success.
    result.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.standard_output = decode_output(process.readAllStandardOutput());
    result.standard_error = decode_output(process.readAllStandardError());
    return result;
}

}  // namespace

ProcessResult SystemProcessRunner::run(const QString& program, const QStringList& arguments,
                                       std::chrono::milliseconds timeout) {
    // QProcess does the quoting itself: an argument with spaces, such as the PowerShell command,
    // is passed plain.
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    return run_prepared(process, program, timeout);
}

ProcessResult SystemProcessRunner::run_command_line(const QString& command_line,
                                                    std::chrono::milliseconds timeout) {
    QProcess process;
#ifdef Q_OS_WIN
    // The line reaches CreateProcess as written; no cmd.exe in between.
    const QString line = command_line.trimmed();
    // For a line starting with "netsh interface" the program is "netsh" and the rest is handed
    // over with its quotes untouched. The first word must therefore be a program name without
    // spaces.
    const qsizetype space = line.indexOf(QLatin1Char(' '));
    const QString program = space < 0 ? line : line.left(space);
    process.setProgram(program);
    if (space >= 0)
        process.setNativeArguments(line.mid(space + 1));
#else
    // splitCommand treats double quotes as grouping: name="Ethernet 3" becomes the single word
    // name=Ethernet 3. An empty line leaves an empty program, which fails to start and ends in
    // ProcessError.
    QStringList words = QProcess::splitCommand(command_line);
    const QString program = words.isEmpty() ? QString() : words.takeFirst();
    process.setProgram(program);
    process.setArguments(words);
#endif
    return run_prepared(process, program, timeout);
}

}  // namespace parlune::modem

#pragma once
// A private data folder for each test: APPDATA points into a fresh temporary folder; file helpers.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

class DataFolder {
public:
    DataFolder() : old_(qgetenv("APPDATA")), had_(qEnvironmentVariableIsSet("APPDATA")) {
        qputenv("APPDATA", dir_.path().toUtf8());
    }
    ~DataFolder() {
        if (had_)
            qputenv("APPDATA", old_);
        else
            qunsetenv("APPDATA");
    }
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    QString root() const { return dir_.path(); }
    QString data() const { return dir_.path() + QStringLiteral("/MorvelaUSSD"); }
    QString file(const QString& name) const { return data() + u'/' + name; }

private:
    QTemporaryDir dir_;
    QByteArray old_;
    bool had_;
};

inline QByteArray read_all(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

inline bool write_all(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

// A text as a file written in text mode holds it: CR LF line ends on Windows.
inline QByteArray platform_text(QByteArray lf) {
#ifdef Q_OS_WIN
    lf.replace("\n", "\r\n");
#endif
    return lf;
}

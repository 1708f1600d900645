#include "app/cli.h"

#include <QList>
#include <QRegularExpression>

namespace parlune::app {

namespace {

enum class Action { Help, Demo, Lang };

struct Option {
    QString name;
    Action action;
};

// In the order the parser knows them; abbreviations are matched against the long ones.
const QList<Option>& options() {
    static const QList<Option> list = {
        {QStringLiteral("-h"), Action::Help},
        {QStringLiteral("--help"), Action::Help},
        {QStringLiteral("--demo"), Action::Demo},
        {QStringLiteral("--lang"), Action::Lang},
    };
    return list;
}

QString action_name(Action a) {
    switch (a) {
        case Action::Help:
            return QStringLiteral("-h/--help");
        case Action::Demo:
            return QStringLiteral("--demo");
        case Action::Lang:
            return QStringLiteral("--lang");
    }
    return QString();
}

// A quoted form of a value for error lines: 'en', or "it's" when it holds a single quote.
QString quoted(const QString& s) {
    const QChar q = s.contains(u'\'') && !s.contains(u'"') ? u'"' : u'\'';
    QString out(q);
    for (const QChar c : s) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == q)
            out += QString(u'\\') + c;
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else
            out += c;
    }
    return out + q;
}

struct Match {
    const Option* option = nullptr;  // null: looks like an option this parser does not know
    QString used;                    // the option's full name
    std::optional<QString> explicit_value;
};

struct ParseError {
    QString message;
};

// What an argument is: none for a plain word (or a negative number); a Match for anything option-like.
std::optional<Match> classify(const QString& arg) {
    if (arg.isEmpty() || arg[0] != u'-')
        return std::nullopt;
    for (const Option& o : options())
        if (arg == o.name)
            return Match{&o, o.name, std::nullopt};
    if (arg.size() == 1)
        return std::nullopt;
    const qsizetype eq = arg.indexOf(u'=');
    if (eq >= 0) {
        const QString head = arg.left(eq);
        for (const Option& o : options())
            if (head == o.name)
                return Match{&o, o.name, arg.mid(eq + 1)};
    }
    QList<Match> found;
    if (arg.size() > 1 && arg[1] == u'-') {
        const QString prefix = eq >= 0 ? arg.left(eq) : arg;
        const std::optional<QString> value = eq >= 0 ? std::optional<QString>(arg.mid(eq + 1)) : std::nullopt;
        for (const Option& o : options())
            if (o.name.startsWith(prefix))
                found << Match{&o, o.name, value};
    } else {
        // "-hX": the short option followed by more letters.
        const QString short_prefix = arg.left(2);
        for (const Option& o : options()) {
            if (o.name == short_prefix)
                found << Match{&o, o.name, arg.mid(2)};
            else if (o.name.startsWith(arg))
                found << Match{&o, o.name, std::nullopt};
        }
    }
    if (found.size() > 1) {
        QStringList names;
        for (const Match& m : found)
            names << m.used;
        throw ParseError{QStringLiteral("ambiguous option: %1 could match %2").arg(arg, names.join(u", "))};
    }
    if (found.size() == 1)
        return found.first();
    static const QRegularExpression negative(QStringLiteral("^-\\d+$|^-\\d*\\.\\d+$"),
                                             QRegularExpression::UseUnicodePropertiesOption);
    if (negative.match(arg).hasMatch())
        return std::nullopt;
    if (arg.contains(u' '))
        return std::nullopt;
    return Match{};
}

[[noreturn]] void fail(Action action, const QString& what) {
    throw ParseError{QStringLiteral("argument %1: %2").arg(action_name(action), what)};
}

// A flag takes no value; "-hh" only repeats the short help flag.
void check_flag(const Match& m) {
    if (!m.explicit_value)
        return;
    QString v = *m.explicit_value;
    if (m.used == QLatin1String("-h") && !v.isEmpty()) {
        while (v.startsWith(u'h'))
            v.remove(0, 1);
        if (v.isEmpty())
            return;
    }
    fail(m.option->action, QStringLiteral("ignored explicit argument %1").arg(quoted(v)));
}

// The language after --lang: its "=" value, else the next argument (`i` moved past it) unless that one is an
// option itself; "fr" or "ar".
QString lang_value(const Match& m, const QStringList& args, qsizetype& i) {
    QString value;
    if (m.explicit_value) {
        value = *m.explicit_value;
    } else {
        if (i + 1 >= args.size() || args[i + 1] == QLatin1String("--") || classify(args[i + 1]))
            fail(Action::Lang, QStringLiteral("expected one argument"));
        value = args[++i];
    }
    if (value != QLatin1String("fr") && value != QLatin1String("ar"))
        fail(Action::Lang, QStringLiteral("invalid choice: %1 (choose from 'fr', 'ar')").arg(quoted(value)));
    return value;
}

}  // namespace

QString usage_text() {
    return QStringLiteral("usage: parlune [-h] [--demo] [--lang {fr,ar}]\n");
}

QString help_text() {
    return usage_text() + QStringLiteral(
                              "\n"
                              "options:\n"
                              "  -h, --help      show this help message and exit\n"
                              "  --demo          ajoute un modem SIMULE (demonstration sans materiel)\n"
                              "  --lang {fr,ar}  force la langue pour cette execution\n");
}

CommandLine parse_command_line(const QStringList& args) {
    CommandLine out;
    try {
        // Every option-like argument is looked at before any is acted on: an ambiguous one is an
        // error even after --help.
        for (const QString& arg : args) {
            if (arg == QLatin1String("--"))
                break;
            classify(arg);
        }
        for (qsizetype i = 0; i < args.size(); ++i) {
            const QString& arg = args[i];
            if (arg == QLatin1String("--")) {
                // Everything after "--" is no option of ours.
                out.qt_args << args.mid(i);
                break;
            }
            auto m = classify(arg);
            if (!m || !m->option) {
                out.qt_args << arg;
                continue;
            }
            const Action action = m->option->action;
            if (action == Action::Help || action == Action::Demo)
                check_flag(*m);
            switch (action) {
                case Action::Help:
                    out.out_text = help_text();
                    out.exit_code = 0;
                    return out;
                case Action::Demo:
                    out.demo = true;
                    break;
                case Action::Lang:
                    out.lang = lang_value(*m, args, i);
                    break;
            }
        }
    } catch (const ParseError& e) {
        out = CommandLine();
        out.exit_code = 2;
        out.err_text = usage_text() + QStringLiteral("parlune: error: ") + e.message + u'\n';
    }
    return out;
}

}  // namespace parlune::app

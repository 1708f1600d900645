#pragma once
// Finding a screen's widgets as its description names them: by object name. A name several widgets share
// (a style name such as "small") is told apart by a named ancestor given as the root, by the dynamic
// property that the screen sets on each of them (a card's "device", a chip's "filter"), or by its "part".
#include <QByteArray>
#include <QLayout>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <QtGlobal>

namespace parlune::test {

namespace detail {

inline void walk_children(const QObject* root, QList<QObject*>& out) {
    for (QObject* c : root->children()) {
        out << c;
        walk_children(c, out);
    }
}

// Every object of `root`'s tree in tree order: an object's children, or the widgets of a layout (and of its
// nested layouts) with their own trees.
inline void walk(const QObject* root, QList<QObject*>& out) {
    const auto* layout = qobject_cast<const QLayout*>(root);
    if (!layout) {
        walk_children(root, out);
        return;
    }
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* w = item->widget()) {
            out << w;
            walk_children(w, out);
        } else if (QLayout* nested = item->layout()) {
            out << nested;
            walk(nested, out);
        }
    }
}

inline QString describe(const QObject* root) {
    const QString name = root->objectName();
    return QString::fromLatin1(root->metaObject()->className()) +
           (name.isEmpty() ? QString() : QStringLiteral(" \"") + name + u'"');
}

[[noreturn]] inline void fail(const char* type, const QString& name, const QObject* root, qsizetype found,
                              const QByteArray& condition) {
    const QString what = QString::fromLatin1(type) + QStringLiteral(" named \"") + name + u'"' +
                         QString::fromLatin1(condition) + QStringLiteral(" under ") + describe(root);
    if (found == 0)
        qFatal("no %s", qPrintable(what));
    qFatal("%d of %s where one was expected", int(found), qPrintable(what));
}

}  // namespace detail

// Every T named `name` under `root`, in tree order.
template <class T>
QList<T*> children(const QObject* root, const QString& name) {
    QList<QObject*> all;
    detail::walk(root, all);
    QList<T*> out;
    for (QObject* o : all)
        if (o->objectName() == name)
            if (T* t = dynamic_cast<T*>(o))
                out << t;
    return out;
}

// The one T named `name` under `root`; the test stops, naming the widget, when there is none or several.
template <class T>
T* child(const QObject* root, const QString& name) {
    const QList<T*> found = children<T>(root, name);
    if (found.size() != 1)
        detail::fail(T::staticMetaObject.className(), name, root, found.size(), QByteArray());
    return found.first();
}

// Among the T named `name` under `root`, the one whose dynamic property `key` equals `value`.
template <class T>
T* child(const QObject* root, const QString& name, const char* key, const QVariant& value) {
    QList<T*> found;
    for (T* t : children<T>(root, name))
        if (t->property(key) == value)
            found << t;
    if (found.size() != 1)
        detail::fail(T::staticMetaObject.className(), name, root, found.size(),
                     QByteArray(" with ") + key + '=' + value.toString().toUtf8());
    return found.first();
}

// The one T under `root` whose dynamic property "part" names it, for a widget whose object name is a style
// name that others share (the session screen's final hint among its "muted" labels).
template <class T>
T* part(const QObject* root, const QString& name) {
    QList<QObject*> all;
    detail::walk(root, all);
    QList<T*> found;
    for (QObject* o : all)
        if (o->property("part").toString() == name)
            if (T* t = dynamic_cast<T*>(o))
                found << t;
    if (found.size() != 1)
        detail::fail(T::staticMetaObject.className(), name, root, found.size(), " (its part)");
    return found.first();
}

// The one widget of the class T (a class of our own, such as a page's block) under `root`.
template <class T>
T* only(const QObject* root) {
    QList<QObject*> all;
    detail::walk(root, all);
    QList<T*> found;
    for (QObject* o : all)
        if (T* t = dynamic_cast<T*>(o))
            found << t;
    if (found.size() != 1)
        detail::fail(T::staticMetaObject.className(), QString(), root, found.size(), " (by its class)");
    return found.first();
}

}  // namespace parlune::test

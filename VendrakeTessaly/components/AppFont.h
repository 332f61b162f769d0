#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The text styles of the screens, mapped once to pixel sizes, and the family used for the
// "monospaced design" of headers, titles, buttons and figures.
class AppFont : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString fixedFamily READ fixedFamily CONSTANT)
    Q_PROPERTY(int caption2 MEMBER caption2 CONSTANT)
    Q_PROPERTY(int caption MEMBER caption CONSTANT)
    Q_PROPERTY(int footnote MEMBER footnote CONSTANT)
    Q_PROPERTY(int subheadline MEMBER subheadline CONSTANT)
    Q_PROPERTY(int callout MEMBER callout CONSTANT)
    Q_PROPERTY(int body MEMBER body CONSTANT)
    Q_PROPERTY(int headline MEMBER headline CONSTANT)
    Q_PROPERTY(int title3 MEMBER title3 CONSTANT)
    Q_PROPERTY(int title2 MEMBER title2 CONSTANT)
    Q_PROPERTY(int title MEMBER title CONSTANT)
    Q_PROPERTY(int largeTitle MEMBER largeTitle CONSTANT)

public:
    explicit AppFont(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    static QString fixedFamily();

private:
    int caption2 = 10;
    int caption = 10;
    int footnote = 10;
    int subheadline = 11;
    int callout = 12;
    int body = 13;
    int headline = 13;
    int title3 = 15;
    int title2 = 17;
    int title = 22;
    int largeTitle = 26;
};

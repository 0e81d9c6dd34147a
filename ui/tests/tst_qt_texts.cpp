// Qt's own texts in the window are Russian whatever the system's locale: the address box's edit
// menu is the one the player meets.
#include "ui/application.h"
#include "ui/form1.h"

#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>

#include <memory>

class TestQtTexts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void addressBoxMenuIsRussian();
};

void TestQtTexts::initTestCase() {
    // An English system, as the program's start-up finds it before the window is built.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY(ui::useRussianQtTexts());
}

void TestQtTexts::addressBoxMenuIsRussian() {
    Form1 form(1000);
    auto* box = form.findChild<QLineEdit*>("txtRemoteIp");
    QVERIFY(box);
    const std::unique_ptr<QMenu> menu(box->createStandardContextMenu());
    QStringList labels;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            // The shortcut after the tab is a key name, Latin in every language.
            labels << action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
        }
    }
    QCOMPARE(labels.size(), 7); // undo, redo, cut, copy, paste, delete, select all
    for (const QString& label : labels) {
        QVERIFY2(!label.isEmpty() && !label.contains(QRegularExpression("[A-Za-z]")),
                 qPrintable(label));
    }
    QCOMPARE(labels.last(), QStringLiteral("Выделить всё"));
}

QTEST_MAIN(TestQtTexts)
#include "tst_qt_texts.moc"

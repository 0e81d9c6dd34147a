// The folder root prepares for the opponent it runs as nobody: made for that user alone when
// missing, and one already there taken only when that user's own (or root's), never through a
// link, nor another user's.
#include "ui/solo_setup.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// Runs ui::folderForUser against real files in a temporary directory and checks the folder's
// owner, group and mode afterwards, or the reason given for a refusal. The table test builds what
// the row names at the path, takes an lstat before and after the call, and compares the two when
// the folder is refused. It needs root, because it hands files to other users, and is skipped
// otherwise. The missing-parent test asks for the caller's own ids, so it runs for an ordinary
// user too.
class TestSoloSetup : public QObject {
    Q_OBJECT

private slots:
    void preparesTheFolder_data() {
        QTest::addColumn<QString>("there");
        QTest::addColumn<bool>("taken");
        QTest::newRow("missing: made") << "nothing" << true;
        QTest::newRow("the user's own, open to all: closed") << "the user's" << true;
        QTest::newRow("root's, not given yet: given") << "root's" << true;
        QTest::newRow("another user's: refused") << "another user's" << false;
        QTest::newRow("a link to the user's own folder: refused") << "a link" << false;
        QTest::newRow("a file: refused") << "a file" << false;
    }
    void preparesTheFolder() {
        QFETCH(QString, there);
        QFETCH(bool, taken);
        if (::geteuid() != 0) {
            QSKIP("only root gives a folder to another user");
        }
        // Each call may overwrite what the one before returned.
        const passwd* found = ::getpwnam("nobody");
        QVERIFY(found);
        const uid_t nobody = found->pw_uid;
        found = ::getpwnam("daemon");
        QVERIFY(found);
        const uid_t daemon = found->pw_uid;
        const group* group = ::getgrnam("nogroup");
        QVERIFY(group);
        const gid_t nogroup = group->gr_gid;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("veltarin-opponent");
        const QByteArray name = QFile::encodeName(path);
        const QByteArray target = QFile::encodeName(dir.filePath("target"));
        if (there == "the user's" || there == "root's" || there == "another user's") {
            QCOMPARE(::mkdir(name.constData(), 0777), 0);
            // mkdir's mode is cut down by the umask; chmod makes it exactly 0777, so the 0700
            // expected later can only come from the call under test.
            QCOMPARE(::chmod(name.constData(), 0777), 0);
            const uid_t owner = there == "the user's"       ? nobody
                                : there == "another user's" ? daemon
                                                            : 0;
            // The group starts as 0 even for the user's own folder, so the nogroup check below
            // shows that the group is set as well.
            QCOMPARE(::chown(name.constData(), owner, 0), 0);
        } else if (there == "a link") {
            QCOMPARE(::mkdir(target.constData(), 0700), 0);
            // The target would be acceptable by itself, being nobody's and 0700, so a refusal here
            // is due to the link.
            QCOMPARE(::chown(target.constData(), nobody, nogroup), 0);
            QCOMPARE(::symlink(target.constData(), name.constData()), 0);
        } else if (there == "a file") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // In the "nothing" row lstat fails and this stays zeroed, which does no harm: `before` is
        // read only for refused rows, where something exists.
        struct stat before {};
        ::lstat(name.constData(), &before);

        const UserFolder folder = ::folderForUser(path, nobody, nogroup);
        struct stat after {};
        // lstat looks at the link itself, where stat would follow it to the target.
        QCOMPARE(::lstat(name.constData(), &after), 0);
        if (taken) {
            QCOMPARE(folder.path, path);
            QCOMPARE(folder.why, QString());
            QVERIFY(S_ISDIR(after.st_mode));
            QCOMPARE(after.st_uid, nobody);
            QCOMPARE(after.st_gid, nogroup);
            // The mask drops the file type bits and keeps the permissions with setuid, setgid and
            // sticky, so none of those may be left set.
            QCOMPARE(after.st_mode & 07777, mode_t(0700));
        } else {
            QCOMPARE(folder.path, QString());
            QVERIFY2(folder.why.startsWith(path + ": ") && !folder.why.contains('\n'),
                     qPrintable(folder.why));
            // Left as it was, and so is whatever a link points to.
            QCOMPARE(after.st_mode, before.st_mode);
            QCOMPARE(after.st_uid, before.st_uid);
            struct stat linked {};
            if (there == "a link") {
                QCOMPARE(::stat(target.constData(), &linked), 0);
                QCOMPARE(linked.st_mode & 07777, mode_t(0700));
                QCOMPARE(linked.st_uid, nobody);
            }
        }
    }

    // A folder whose parent is missing cannot be made: the reason, and no folder.
    void folderUnderNothing() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("missing/veltarin-opponent");
        const UserFolder folder = ::folderForUser(path, ::getuid(), ::getgid());
        QCOMPARE(folder.path, QString());
        QVERIFY2(folder.why.startsWith(path + ": "), qPrintable(folder.why));
    }
};

// A QCoreApplication is enough here, so the test needs no display.
QTEST_GUILESS_MAIN(TestSoloSetup)
#include "tst_solo_setup.moc"

#pragma once
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <memory>

// Runs act on the modal dialog of class T as soon as its exec() shows it, then closes it if act
// left it open. A dialog that does not come within three seconds is reported and the modal one
// in its place is closed, so a test never hangs.
template <class T>
void WhenModal(std::function<void(T *)> act)
{
    auto *timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act] {
        QPointer<T> w = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!w && ++*tries < 300)
            return;
        timer->stop();
        timer->deleteLater();
        if (!w) {
            qWarning("expected dialog %s did not appear", T::staticMetaObject.className());
            if (auto *other = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                other->reject();
            return;
        }
        act(w);
        if (w && w->isVisible())
            w->reject();
    });
    timer->start(10);
}

// Makes the modal dialog the active window, so that focus changes happen at once.
inline QWidget *activateModal()
{
    QWidget *dlg = QApplication::activeModalWidget();
    if (dlg && !dlg->isActiveWindow()) {
        dlg->activateWindow();
        QTest::qWaitForWindowActive(dlg);
    }
    return dlg;
}

// A key press on the control that has the focus in the active modal dialog.
inline void keyToFocus(int key)
{
    QWidget *dlg = activateModal();
    QWidget *w = QApplication::focusWidget();
    QTest::keyClick(w ? w : dlg, Qt::Key(key));
}

class Tdm;
// OpenTestDm, logged in as the administrator named " 张会计 ".
std::unique_ptr<Tdm> OpenBaseDm();

// Runs a statement on the data module's connection.
void Exec(const QString &sql, const QVariantMap &params = {});
// A goods row with price 1.5 / 2.5 (cost / delivery).
void AddGoods(const QString &code, const QString &name, int classId = 0, bool inUse = true);
// n goods S00001.. named 商品<n>.
void AddManyGoods(int count, int classId = 0);
// A class row; its ID.
int AddClass(const QString &classTable, const QString &name, int parentId = 0);
void AddBillLine(const QString &billCode, const QString &spCode);
void AddBill(const QString &billCode, const QString &cusCode, const QString &billMan = QString());
void AddReceipt(const QString &billCode, const QString &unitCode);
int Count(const QString &sqlWhere); // "SELECT COUNT(*) FROM " + sqlWhere

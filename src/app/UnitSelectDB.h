#pragma once
#include "forms/UnitBase.h"

class QPushButton;
class QTableView;
class DbConnection;
class Dataset;
class DatasetModel;

// The account-set chooser: lists the register, creates, deletes and re-passwords local account
// sets, and enters one.
class TfrmSelectDB : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmSelectDB(QWidget *parent = nullptr);
    ~TfrmSelectDB() override;

    // Connects to the register and loads the list; false when the program must end.
    bool FormCreate();
    void ConnToLocalFireBird();
    void ConnToNetFirebird();
    void ConnToYunFirebird();
    void LoadMultiDB();
    // The register connection, handed to the data module after an account set was entered.
    DbConnection *takeRegister();
    DbConnection *registerConnection() const { return m_register; }

    bool CanLogin = false;
    QString strUKEY;
    QString sServerDir;
    Dataset *fdQuery = nullptr;
    QTableView *DBGrid = nullptr;
    QPushButton *btnIn, *btnNew, *btnDel, *btnMod;
    QPushButton *btnServer; // "连接服务器…", the local kind only

public slots:
    void btnInClick();
    void btnNewClick();
    void btnDelClick();
    void btnModClick();

protected:
    void closeEvent(QCloseEvent *e) override;
    void done(int r) override;

private:
    // The selected row's trimmed name; empty when there is none.
    QString selectedName();
    // The settings dialog of a server kind (DbNetwork, DbInternet); once saved, that kind for the next start.
    void connectServer(int kind);
    void FormClose();

    DbConnection *m_register = nullptr;
    DatasetModel *m_model = nullptr;
    bool m_closed = false;
};

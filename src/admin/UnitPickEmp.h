#pragma once
#include "forms/UnitBase.h"

class Dataset;
class DatasetModel;
class QTableView;

// A plain list of the employees to pick a new operator from.
class TfrmPickEmp : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmPickEmp(QWidget *parent = nullptr);

    // Loads the employees; false (with the error shown) when they cannot be read.
    bool FormShow();
    // Picks the current row; false when the list is empty.
    bool pickCurrent();

    QString FCode;  // the picked employee's code and name, trimmed
    QString FName;
    QTableView *DBGrid = nullptr;
    Dataset *fdQuery = nullptr;

public slots:
    void btnSelectClick();

private:
    DatasetModel *m_model = nullptr;
};

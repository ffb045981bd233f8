#pragma once
#include "forms/UnitBase.h"

class QLabel;

// "软件咨询": the details a support request needs, ready to copy.
class TfrmService : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmService(QWidget *parent = nullptr);
    QString detailsText() const;

public slots:
    void btnCopyClick();

private:
    QLabel *m_details = nullptr;
};

#pragma once

#include <QDialog>

class QPushButton;
class QTextBrowser;

namespace portiva
{

// The program's own help window: the HTML help file shown where the desktop has no viewer
// for it. Modeless; it deletes itself when closed.
class frmHelp : public QDialog
{
    Q_OBJECT
public:
    explicit frmHelp(const QString &helpFile, QWidget *parent = nullptr);

    QTextBrowser *browser() const { return m_browser; }
    QPushButton *closeButton() const { return m_close; }

protected:
    // A language chosen while the window is open.
    void changeEvent(QEvent *event) override;

private:
    void showTexts();

    QTextBrowser *m_browser;
    QPushButton *m_close;
};

} // namespace portiva

// The main window's rows of the language table.

#include "core/mainwindow/frmMain.h"
#include "modem/ModemInit.h"
#include "modem/ModemSession.h"
#include "programstate/LanguageTable.h"
#include "programstate/Phrase.h"

#include <QAction>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTextEdit>

namespace portiva
{

void frmMain::ApplyLanguage()
{
    // Texts that have no table row are set first. Then each row is applied from the table loaded
    // for the current country code over the shared connection.
    applyOwnTexts();
    const LanguageTable::Texts table =
        LanguageTable::load(m_state.SharedConnection, m_state.CountryCode);
    // Row 0 is skipped, and an empty entry leaves its control's current text in place.
    for (int row = 1; row < int(table.size()); ++row) {
        if (table[row])
            applyLanguageRow(row, *table[row]);
    }
    // The modem's prompts are the window's texts as just applied.
    if (m_modem) {
        // Copied after the loop because rows 212 and 217 have just set PortPromptText and
        // ModemNotFoundText. With no modem session yet, nothing is copied.
        m_modem->setPortPromptText(texts.PortPromptText);
        m_modem->init().ModemNotFoundText = texts.ModemNotFoundText;
    }
}

// The texts the language table has no rows for, in the chosen language.
void frmMain::applyOwnTexts()
{
    // Each phrase gets its three wordings in the order of the Norsk, Dansk and Svensk menu items.
    mnuComPortWinsock->setText(phrase(u"NettverksModem", u"NetværksModem", u"NätverksModem"));
    LabelTCPIP->setText(
        phrase(u"Nettverksmodem (TCP/IP)", u"Netværksmodem (TCP/IP)", u"Nätverksmodem (TCP/IP)"));
    lblHostName->setText(phrase(u"Vertsnavn", u"Værtsnavn", u"Värdnamn"));
    cmdConnect->setText(phrase(u"Koble til", u"Forbind", u"Anslut"));
    cmdDisconnect->setText(phrase(u"Koble fra", u"Afbryd", u"Koppla från"));
    // The terminal button's caption depends on whether the terminal view is currently shown.
    ComShowCom->setText(terminalButtonCaption(!rtfTerminalScreen->isHidden()));
    // The date pickers' calendars name months and days in the chosen language; the dates
    // themselves keep their fixed form.
    for (QDateEdit *picker : {DTPickerFrom, DTPickerTo})
        picker->setLocale(phraseLocale());
}

void frmMain::applyLanguageRow(int row, const QString &text)
{
    // Rows 1 to 37 index this list in order: row 1 is the File menu and row 37 the key print item,
    // so moving an entry moves the text it gets. A submenu is reached through its menuAction.
    QAction *const menus[] = {mnuFile->menuAction(),
                              mnuFilePrint->menuAction(),
                              mnuFileDatabase,
                              mnuFileCompactDatabase,
                              mnuFileExit,
                              mnuKEY->menuAction(),
                              mnuDatafrmKey,
                              mnuDatafrmKeyLogg,
                              mnuDatafrmKeyOppsett,
                              mnuDatafrmPassWords,
                              mnuKatalog->menuAction(),
                              mnuDatafrmKatalog,
                              mnuSMS->menuAction(),
                              mnuSMSSent,
                              mnuSMSReceived,
                              mnuSMSUnSent,
                              mnuSMSSendingsbekreftelse->menuAction(),
                              mnuSMSSendingsbekreftelseAv,
                              mnuSMSSendingsbekreftelsePå,
                              mnuComPort->menuAction(),
                              mnuComPortCom1,
                              mnuComPortCom2,
                              mnuComPortCom3,
                              mnuComPortCom4,
                              mnuComPortComOther,
                              mnuComPortComNone,
                              mnuSpråk->menuAction(),
                              mnuSpråkNorsk,
                              mnuSpråkDansk,
                              mnuSpråkSvensk,
                              mnuHelp->menuAction(),
                              mnuHelpHelp,
                              mnuHelpAbout,
                              mnuFilePrintBrukere,
                              mnuFilePrintKatalog,
                              mnuFilePrintLogg,
                              mnuFilePrintKEY};
    // Rows 38 to 55 index these eighteen labels; for example, row 44 lands on index 6, KontoLBL.
    QLabel *const labels[] = {
        NummerLBL,         EtternavnLBL, FornavnLBL,    DatoLBL1,   DatoLBL2,   TidspunktLBL,
        KontoLBL,          StatusLBL,    lblBRUKERdata, lblKEYdata, LblKeyName, LblModemStatus,
        lblInnkommendeSMS, SMSIDLBL,     SMSFROMLBL,    SMSDATELBL, SMSTXTLBL,  lblbrukertabell};
    // Rows 56 to 60 are the five buttons, in this order.
    QPushButton *const buttons[] = {cmdNyBruker, CommandRegistrerBruker, CommandSlettBruker,
                                    CmdSMSDoor, CommandSendSMS};
    // Each range returns once it has applied its row, so a row reaches only one target.
    if (row >= 1 && row <= 37) {
        menus[row - 1]->setText(text);
        return;
    }
    if (row >= 38 && row <= 55) {
        labels[row - 38]->setText(text);
        if (row == 44)
            texts.AccountLabelText = text;
        return;
    }
    if (row >= 56 && row <= 60) {
        buttons[row - 56]->setText(text);
        return;
    }
    // Rows 210 to 223 map onto these fourteen message texts. The two null entries, at rows 213 and
    // 218, are accepted and dropped.
    QString *const messages[] = {&texts.FreeSmsTitleText,
                                 &texts.FreeSmsPromptText,
                                 &texts.PortPromptText,
                                 nullptr,
                                 &texts.CompactWarningText,
                                 &texts.CompactDoneText,
                                 &texts.CompactFailedText,
                                 &texts.ModemNotFoundText,
                                 nullptr,
                                 &texts.UserRegisteredQuestion,
                                 &texts.UserQueuedQuestion,
                                 &texts.PhoneLengthWarningText,
                                 &texts.PhoneTooShortText,
                                 &texts.WaitForSendingText};
    if (row >= 210 && row <= 223) {
        if (QString *target = messages[row - 210])
            *target = text;
        return;
    }
    // The remaining rows set single tab texts, tooltips and the new user account text. Any other
    // row, such as 100 or 224, is ignored.
    switch (row) {
    case 131:
        texts.AllUsersTabText = text;
        break;
    case 137:
        texts.NewUsersTabText = text;
        break;
    case 143:
        cmdNyBruker->setToolTip(text);
        break;
    case 144:
        CommandRegistrerBruker->setToolTip(text);
        break;
    case 145:
        CmdSMSDoor->setToolTip(text);
        break;
    case 146:
        CommandSendSMS->setToolTip(text);
        break;
    case 147:
        TabStrip1->setToolTip(text);
        break;
    case 148:
        DataGrid1->setToolTip(text);
        break;
    case 149:
        CommandSlettBruker->setToolTip(text);
        break;
    case 150:
        texts.NewUserKontoText = text;
        break;
    case 225:
        // Rows 225 and 226 give tooltips to the first two key fields and row 227 to the fourth
        // user field, so those vectors must hold at least that many fields.
        KeyTXT[0]->setToolTip(text);
        break;
    case 226:
        KeyTXT[1]->setToolTip(text);
        break;
    case 227:
        Txtfields[3]->setToolTip(text);
        break;
    default:
        break;
    }
}

} // namespace portiva

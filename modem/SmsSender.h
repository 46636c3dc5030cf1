#pragma once

#include <QString>
#include <functional>

namespace portiva
{

struct ModemContext;

// Sends one SMS in text mode: AT+CMGS, the prompt, the GSM bytes and Ctrl-Z, the reference.
//
// A modem answers its commands one at a time, in order, and keeps what comes meanwhile: each
// AT+CMGS gets one prompt (or a refusal), however late, and a text that went out gets one
// answer. The sender counts what the modem still owes, so that a prompt is taken only for the
// command it answers: one that comes for an earlier command (an entry closed, or a text
// written unprompted) never lets another text follow. While earlier prompts are owed, a probe
// (AT+CMGF?, answered after everything before it) tells when the modem has caught up; one it
// never gave (a command lost on the line) is then known lost. Until a text's answer has come,
// the next text goes out only after a prompt of its own, given once the modem is done with it.
class SmsSender
{
public:
    explicit SmsSender(ModemContext &ctx);

    // "" nothing sent, the reference, "ERROR" refused, "Error" no answer. Also in CmgsResult.
    QString Send_SMS(const QString &text, const QString &number);
    // Reads the answer to a submitted text for up to the +CMGS window.
    QString Get_CMGS();

    // A strict modem refused the bare number: quoted from now on, until the link changes.
    bool cmgsQuoted = false;
    // After a send: whether its text went to the modem and no answer came, so that it may be
    // submitted yet.
    bool textMayHaveGone() const { return m_pending && !m_pendingEarlier; }
    // After a send: whether it wrote nothing because an earlier text is still unanswered.
    bool heldBack() const { return m_heldBack; }
    // Runs once when the answer to an earlier send's unanswered text comes ("" when it was a
    // refusal); set by the caller after such a send.
    std::function<void(const QString &reference)> earlierAnswered;
    // Every line read: prompts and the probe's answer settle what is owed; outside a send, the
    // late answer to an unanswered text completes it.
    void lineRead(const QString &line);
    // The modem was set up anew or the link changed: no answer of before will come.
    void forgetUnanswered();
    // Whether the modem still owes the sender something (a prompt, a probe's or a text's
    // answer): another command now would be answered only after it, and its answer could be
    // taken for what is owed.
    bool awaitingModem() const { return m_pending || m_owedPrompts > 0 || m_probeOwed; }
    // Between sends: asks the modem to catch up on what it owes and reads up to its answer
    // for at most the reference window. True once it has.
    bool catchUpBetweenSends();

private:
    struct PromptWait {
        bool prompt = false;
        bool errorSeen = false;
    };
    // One attempt; true when it ends the attempts (an answer, a late reference, a lost link).
    bool attempt(const QByteArray &encoded, const QString &number);
    bool writeText(const QByteArray &encoded, bool prompted);
    void refused(bool quoted);
    void holdBack();
    PromptWait awaitPrompt();
    QString referenceFrom(const QString &line) const;
    // A "+CMGS: " line: the reference into CmgsResult and the panel; false for any other line.
    bool takeReference(const QString &line);
    // The answer to the unanswered text: this send's result, or the earlier send's. True when
    // it was this send's.
    bool answerUnanswered(const QString &line);
    // Reads lines for ms, until the unanswered text's answer; true when this send's came.
    bool watchForAnswer(int ms);
    // A prompt that came before this command was written answers an earlier one.
    void dropWaitingPrompts();
    // Asks the probe, when earlier prompts are still owed, and reads up to its answer for at
    // most the reference window. True once the modem has answered everything written before.
    // An unanswered text's answer met on the way is taken as lineRead would; sets answeredNow
    // when it was this send's.
    bool catchUp(bool &answeredNow);
    void showLinkLoss();

    ModemContext &m_ctx;
    bool m_pending = false;        // a text went out whose answer has not come
    bool m_pendingEarlier = false; // ... and it was an earlier send's
    bool m_sending = false;
    bool m_heldBack = false;
    bool m_ownTextWent = false;
    // AT+CMGS commands written whose prompt (or refusal) has not come: each prompt that comes
    // is the oldest one's.
    int m_owedPrompts = 0;
    // The probe is written and its answer has not come.
    bool m_probeOwed = false;
};

// Whether number is "+digits" or "digits" (outer blanks allowed) with a value above 0.
bool isSendableNumber(const QString &number);

} // namespace portiva

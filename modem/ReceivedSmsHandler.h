#pragma once

namespace portiva
{

struct ModemContext;

// How a listing went, for the poll's pace: a listing refused asks for the strict form, an empty
// one slows the poll down as the modem's "OK" does, a handled one brings the next soon.
struct ListingOutcome {
    bool ended = false;   // the listing came whole
    bool refused = false; // the modem refused the listing command
    int handled = 0;      // entries taken in: stored (or known stored) and deleted
    int kept = 0;         // entries left on the modem: what they carry could not be stored
};

// Lists the modem's messages and handles each entry. The received-SMS subsystem implements the
// real one.
class ReceivedSmsHandler
{
public:
    virtual ~ReceivedSmsHandler() = default;
    virtual ListingOutcome Read_SMS_MessageTEXT() = 0;
};

// Until messages are taken in: reads the listing whole and deletes nothing, with the flags and
// timers as the real reader leaves them.
class ListingDrain : public ReceivedSmsHandler
{
public:
    explicit ListingDrain(ModemContext &ctx) : m_ctx(ctx) {}
    ListingOutcome Read_SMS_MessageTEXT() override;

private:
    ModemContext &m_ctx;
};

} // namespace portiva

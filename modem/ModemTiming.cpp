/*
 * Makes a copy of the timing set with every span multiplied by one factor, rounded and kept at
 * least 1 ms.
 */
#include "modem/ModemTiming.h"

#include <algorithm>
#include <cmath>

namespace portiva
{

ModemTiming ModemTiming::scaled(double f) const
{
    ModemTiming t = *this;
    // With f 0.001, a 200 ms span rounds to 0 and is raised to 1.
    auto s = [f](int &v) { v = std::max(1, int(std::lround(v * f))); };
    for (int *v :
         {&t.lineLimitSerial,   &t.lineLimitNetwork,   &t.lineSleepSerial,  &t.lineSleepNetwork,
          &t.promptSleepSerial, &t.promptSleepNetwork, &t.promptWindow,     &t.cmgsWindow,
          &t.retryPause,        &t.connectPause,       &t.connectLimit,     &t.initPause10,
          &t.initPause50,       &t.initPause200,       &t.initPause2000,    &t.timerCom,
          &t.sendAfterInit,     &t.sendOperator,       &t.sendNotice,       &t.sendAfterSend,
          &t.sendMax,           &t.backOffThreshold,   &t.listingThreshold, &t.holdRenewal,
          &t.holdLimit,         &t.answerQuiet})
        s(*v);
    // Factors compose: scaling by 0.1 and then by 0.5 records 0.05.
    t.factor = factor * f;
    return t;
}

} // namespace portiva

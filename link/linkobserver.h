// What the request/reply engine and the parameter writes report while they work. The window
// shows it, the command-line tool prints it, the tests record it. Every call comes on the main
// thread.
#pragma once

#include <cstdint>
#include <string>

#include "link/outcome.h"

namespace vx {

inline constexpr int kProgressMax = 100;

class LinkObserver {
public:
    virtual ~LinkObserver() = default;

    // Operator messages: modal boxes with the one button "确定", returning once the operator has
    // confirmed. Timers keep running while one is open.
    virtual void ShowWarning(const std::string& text) = 0;
    virtual void ShowInformation(const std::string& text) = 0;

    // The progress of an analysis: shown, hidden, its status text and its bar (0..kProgressMax),
    // which StepProgress advances by the step last set.
    virtual void ShowProgress() = 0;
    virtual void HideProgress() = 0;
    virtual void SetProgressText(const std::string& text) = 0;
    virtual void SetProgressPosition(int position) = 0;
    virtual void SetProgressStep(int step) = 0;
    virtual void StepProgress() = 0;

    // true: an analysis has begun; false: the link is at rest again, after an analysis or a
    // failed transaction (also when it was at rest already).
    virtual void RunningChanged(bool running) = 0;

    // Each request sent ends with one outcome, and so does a transaction whose port would not
    // open. By default its message, if it has one, is shown: an accepted write's as
    // information, every other as a warning. An override that shows it otherwise keeps the text.
    virtual void TransactionEnded(LinkOutcome outcome) {
        const char* text = OutcomeText(outcome);
        if (!text) return;
        if (outcome == LinkOutcome::Written)
            ShowInformation(text);
        else
            ShowWarning(text);
    }

    // The answer to the identification read: the amplifier's code, stored with results.
    virtual void AmplifierIdentified(std::uint16_t code) = 0;

    // Once the calls that changed it have returned: whether a transaction is under way and
    // whether the port is open (a line error holds it open a while). Told after each request
    // is sent and each ends, also one refused before it went out or whose port would not open,
    // and after each close; several changes in one go are told once. A front end learns of
    // every end from it without looking.
    virtual void LinkActivity(bool busy, bool portOpen) {
        (void)busy;
        (void)portOpen;
    }
};

}  // namespace vx

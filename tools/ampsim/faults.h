#pragma once
// Faults on demand: what goes wrong, and at which request.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/ampsim/framing.h"

namespace vx::ampsim {

enum class FaultKind {
    NoReply,    // "none"
    Short,      // reply cut by arg bytes (default 1)
    Long,       // arg extra bytes appended (default 1)
    Garbled,    // right length, pseudo-random bytes
    Alarm,      // byte 25 bit 0
    Stroke,     // byte 26 bit 3
    Emergency,  // byte 26 bit 6
    Range,      // byte 25 bit 6: write refused, value out of range
    Lock,       // byte 25 bit 7: write refused, not writable
    Slow,       // reply delayed by arg ms
    Vanish,     // the device disappears: no reply, the pty is closed, the simulator ends
};

struct FaultSpec {
    FaultKind kind = FaultKind::NoReply;
    int arg = 0;
    enum class Where { Index, Next, Kind, Every } where = Where::Next;
    int index = 0;        // Where::Index: 1-based request number
    bool anyKind = true;  // Where::Kind / Every: false = only requestKind
    RequestKind requestKind = RequestKind::Other;
    int cannedRow = 0;    // with requestKind Canned: 0 any, else 1..7
    bool repeat = false;  // Kind / Every: every match, not just the first
    std::string text;     // as given, for messages
};

// KIND[:ARG]@WHERE. KIND: none short long garbled alarm stroke estop range lock slow vanish.
// WHERE: N (request number), next, a request kind (ident canned cannedK excite status block
// write other) for its next occurrence, or that kind followed by '*' (every occurrence),
// or '*' (every request). Returns false with a message in error.
[[nodiscard]] bool ParseFault(std::string_view text, FaultSpec& out, std::string& error);

class FaultPlan {
public:
    void Add(const FaultSpec& f) { faults_.push_back(f); }
    void Clear() { faults_.clear(); }
    const std::vector<FaultSpec>& Faults() const { return faults_; }
    // Faults for the request with this 1-based number; one-shot faults are used up.
    std::vector<FaultSpec> Take(int index, const RequestInfo& info);

private:
    std::vector<FaultSpec> faults_;
};

}  // namespace vx::ampsim

/*
 * Counts the account server's answers per client key: Asked raises awaited, a leave moves awaited
 * into skip, and Answered uses up skips before awaited, erasing the entry once both reach zero.
 */
#include "game/core/login/account_answers.h"

void AccountAnswers::Disown(Due& due) {
    // Example: awaited 2 and skip 1 become skip 3 and awaited 0, so the next three answers are
    // skipped.
    due.skip += due.awaited;
    due.awaited = 0;
}

void AccountAnswers::Asked(unsigned key) {
    ++due_[key].awaited;
}

void AccountAnswers::ClientLeft(unsigned key) {
    if (const auto it = due_.find(key); it != due_.end()) {
        Disown(it->second);
    }
}

void AccountAnswers::GateGone(int gateIndex) {
    for (auto& [key, due] : due_) {
        if (static_cast<int>(key >> 24) == gateIndex) {
            Disown(due);
        }
    }
}

void AccountAnswers::LinkDown() {
    due_.clear();
}

AccountAnswers::Verdict AccountAnswers::Answered(unsigned key) {
    const auto it = due_.find(key);
    if (it == due_.end()) {
        return Verdict::kUnrequested;
    }
    // An entry always has something due.
    Due& due = it->second;
    Verdict verdict = Verdict::kAwaited;
    if (due.skip > 0) {
        --due.skip;
        verdict = Verdict::kSkipped;
    } else {
        --due.awaited;
    }
    if (due.skip == 0 && due.awaited == 0) {
        due_.erase(it);
    }
    return verdict;
}

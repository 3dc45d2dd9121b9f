#pragma once
// The player's record of one adventure stage: the best stars won on it and the battles
// fought (or swept) since the last daily reset. Stored as the text "star,battlenum".
// Any thread; no state beyond the two numbers.

#include <string>

struct st_Stage {
    // 0 and 0: never won, nothing fought today.
    st_Stage() = default;

    // Reads "star,battlenum"; a number the text lacks reads as 0.
    void FromString(const std::string& text);
    std::string ToString() const;

    // The best stars won, 0 to 3; 0 while never won.
    int star = 0;
    // Battles fought or swept since the last daily reset.
    int battlenum = 0;
};

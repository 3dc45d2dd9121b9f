/*
 * Loads the gate list workbook into a vector row by row and answers whether a given ip and port
 * pair is listed.
 */
#include "game/config/game_gate_e.h"

#include <utility>

GameGate_E::GameGate_E() : Excel("GameGate_E.xlsm") {}

void GameGate_E::Clear() {
    gates_.clear();
}

void GameGate_E::ReadExcel() {
    while (NotEnd()) {
        st_GameGate_E gate;
        gate.ip = ToString("ip");
        gate.port = ToNumber<int>("port");
        gates_.push_back(std::move(gate));
        Next();
    }
}

bool GameGate_E::Have(st_GameGate_E gate) const {
    // This is a linear scan, and the first match ends it, so repeated rows in the sheet change
    // nothing here.
    for (const st_GameGate_E& held : gates_) {
        if (held.ip == gate.ip && held.port == gate.port)
            return true;
    }
    return false;
}

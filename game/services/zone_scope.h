#pragma once
// What notices and announcements share: each is meant for one zone, or for every zone when
// its quhao is 0. Main thread only.

#include <vector>

#include "framework/foundation/data.h"

// A push to the online players whose current zone is quhao, or to every online player
// when quhao is 0; d may be null.
void PushToZone(int quhao, int fid, int protocol, Talvik::Data* d);

// The ids of a map's entries meant for zone quhao (not those for every zone), ascending.
// Map is keyed by id and holds pointers to records with GetQuhao().
template <class Map>
std::vector<int> IdsOfZone(const Map& map, int quhao) {
    std::vector<int> ids;
    for (const auto& [id, record] : map) {
        if (record->GetQuhao() == quhao) {
            ids.push_back(id);
        }
    }
    return ids;
}

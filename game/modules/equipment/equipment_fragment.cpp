#include "game/modules/equipment/equipment_fragment.h"

#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "game/config/equipment_fragment_e.h"
#include "game/core/player/player.h"
#include "game/modules/equipment/equipment.h"
#include "game/modules/equipment/equipment_table.h"
#include "game/modules/player/client_request.h"
#include "game/modules/player/material.h"

void Equipment_Fragment::OnMessage(int protocol, Talvik::Data& d) {
    switch (protocol) {
        case kUse:
            C_QZ_EF_USE(d);
            break;
        default:
            break;
    }
}

void Equipment_Fragment::C_QZ_EF_USE(Talvik::Data& d) {
    int tempid = 0;
    Material* material = GetLogic<Material>();
    const int held = client_request::Int(d, "tempid", &tempid) ? material->GetMaterial(tempid) : 0;
    if (held <= 0) {
        Talvik::Printer()->Print("Equipment_Fragment::C_QZ_EF_USE 错误1");
        return;
    }
    const st_Equipment_Fragment_E* row =
        Talvik::SSingleton<Equipment_Fragment_E>::Instance()->Get(tempid);
    // A row whose item cannot be made would take the fragments for nothing, and a count
    // below 1 would make items from fragments it never takes: neither is a set.
    if (row == nullptr || row->num < 1 ||
        Equipment::Template(row->equipment_type, row->equipment_tempid) == nullptr) {
        Talvik::Printer()->Print("Equipment_Fragment::C_QZ_EF_USE 错误2");
        return;
    }
    // A player whose item ids are used up gets no item: the fragments stay.
    EquipmentTable* items = GetLogic<EquipmentTable>();
    if (!items->CanAdd(row->equipment_type, row->equipment_tempid)) {
        Talvik::Printer()->Print("Equipment_Fragment::C_QZ_EF_USE 错误3");
        return;
    }
    if (held < row->num) {
        Talvik::Data reply;
        reply["code"] = 1;
        SendToClient(kUseReply, reply);
        return;
    }
    material->AddMaterial(tempid, -row->num);
    items->Add(row->equipment_type, row->equipment_tempid);
    Talvik::Data reply;
    reply["code"] = 0;
    reply["equipment_type"] = row->equipment_type;
    reply["equipment_tempid"] = row->equipment_tempid;
    SendToClient(kUseReply, reply);
}

#pragma once
// The module numbers. A client names the logic it addresses by this number (its fid); the
// registries hold logics under it, the player information keys each logic's part by it,
// the loaded player data keys each table logic's rows by it, and keyed SQL writes start
// with it. 0 and 1 are not used.

enum emLogic {
    emLogic_Login = 2,
    emLogic_ConfigManager = 3,
    emLogic_BaseInfo = 4,
    emLogic_HeroTable = 5,
    emLogic_EquipmentTable = 6,
    emLogic_SkillTable = 7,
    emLogic_PaomadengManager = 8,
    emLogic_NoticeManager = 9,
    emLogic_Material = 10,
    emLogic_Level = 11,
    emLogic_Gold = 12,
    emLogic_AT = 13,
    emLogic_Viplevel = 14,
    emLogic_Mail = 15,
    emLogic_Checkin = 16,
    emLogic_CheckinVip = 17,
    emLogic_Hero_Fragment = 18,
    emLogic_Hero_Upgrade = 19,
    emLogic_Hero_Train = 20,
    emLogic_Hero_Breach = 21,
    emLogic_Equipment_Fragment = 22,
    emLogic_Equipment_Strengthen = 23,
    emLogic_Equipment_Forging = 24,
    emLogic_Skill_Fragment = 25,
    emLogic_Skill_Enlightenment = 26,
    emLogic_Skill_Research = 27,
    emLogic_Adventure = 28,
    emLogic_GetHero = 29,
    emLogic_SnatchFragment = 30,
};

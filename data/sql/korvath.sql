-- The game database: every table and column the server reads at start-up or writes
-- through the logic database server. Written in the SQL both SQLite and SQL Server
-- take, with only the column types both report as the server's three kinds: text
-- (varchar, text), number (int, bigint) and time (datetime). Every column is NOT NULL
-- with a default, so a row the server inserts with some columns reads back whole:
-- numbers 0 (a level 1), texts '', login time the start of 2000.

-- One row per player; the key is account id x 1000 + zone of creation.
create table Player (
    playerid bigint not null primary key,
    accountid bigint not null default 0,
    quhao int not null default 0,
    yuanshiquhao int not null default 0,
    accounttype int not null default 0,
    name varchar(64) not null default '',
    isforbid int not null default 0,
    logintime datetime not null default '2000-01-01 00:00:00',
    level int not null default 1,
    exp int not null default 0,
    levelreward text not null default '',
    gold int not null default 0,
    silver int not null default 0,
    bindgold int not null default 0,
    money int not null default 0,
    viplevel int not null default 0,
    at int not null default 0,
    attime bigint not null default 0,
    power int not null default 0,
    dex int not null default 0,
    hero text not null default '',
    herox int not null default 0,
    material text not null default '',
    checkin int not null default 0,
    checkintime bigint not null default 0,
    checkinviptime bigint not null default 0,
    gethero1_num int not null default 0,
    gethero1_time bigint not null default 0,
    gethero2_time bigint not null default 0,
    gethero3_time bigint not null default 0,
    adventuretime bigint not null default 0,
    box text not null default '',
    stage text not null default ''
);
-- The start-up preload takes the most recent logins first.
create index Player_logintime on Player (logintime);
-- The rename check looks a name up.
create index Player_name on Player (name);

create table HeroTable (
    playerid bigint not null,
    id int not null,
    tempid int not null default 0,
    level int not null default 1,
    exp int not null default 0,
    rank int not null default 0,
    potent int not null default 0,
    breakthrough int not null default 0,
    star int not null default 0,
    wxjj int not null default 0,
    inedia int not null default 0,
    hp int not null default 0,
    attack int not null default 0,
    defend int not null default 0,
    magic int not null default 0,
    crit int not null default 0,
    holdcrit int not null default 0,
    miss int not null default 0,
    hit int not null default 0,
    shield int not null default 0,
    brokenshield int not null default 0,
    hpup int not null default 0,
    attackup int not null default 0,
    defendup int not null default 0,
    magicup int not null default 0,
    skill text not null default '',
    weapon int not null default 0,
    armour int not null default 0,
    ornament int not null default 0,
    helm int not null default 0,
    drug text not null default '',
    drugusenum text not null default '',
    primary key (playerid, id)
);

create table EquipmentTable (
    playerid bigint not null,
    id int not null,
    type int not null default 0,
    tempid int not null default 0,
    level int not null default 1,
    exp int not null default 0,
    rank int not null default 0,
    value bigint not null default 0,
    attribute text not null default '',
    attributeup text not null default '',
    forging text not null default '',
    forginglevel int not null default 0,
    forgingexp int not null default 0,
    primary key (playerid, id)
);

create table SkillTable (
    playerid bigint not null,
    id int not null,
    tempid int not null default 0,
    level int not null default 1,
    exp int not null default 0,
    rank int not null default 0,
    researchlevel int not null default 0,
    research text not null default '',
    data text not null default '',
    primary key (playerid, id)
);

create table Mail (
    playerid bigint not null,
    id int not null,
    title text not null default '',
    text text not null default '',
    data text not null default '',
    type int not null default 0,
    datatype int not null default 0,
    ispop int not null default 0,
    isoperate int not null default 0,
    time datetime not null default '2000-01-01 00:00:00',
    primary key (playerid, id)
);

-- Zones: yuanshiquhao is the zone's own number, quhao the zone it belongs to now.
create table QuBiao (
    yuanshiquhao int not null primary key,
    name varchar(64) not null default '',
    xianshibiaozhi int not null default 0,
    quhao int not null default 0
);

-- GM accounts; psw holds the enciphered password.
create table GM (
    id bigint not null primary key,
    account varchar(64) not null default '',
    psw text not null default ''
);

create table ConfigManager (
    type int not null primary key,
    value int not null default 0
);

create table NoticeManager (
    id int not null primary key,
    quhao int not null default 0,
    title text not null default '',
    text text not null default ''
);

create table PaomadengManager (
    id int not null primary key,
    quhao int not null default 0,
    text text not null default '',
    starttime datetime not null default '2000-01-01 00:00:00',
    endtime datetime not null default '2000-01-01 00:00:00',
    minute int not null default 0
);

-- Rewritten whole at every shut-down: one row per zone, player ids joined with ','.
create table SnatchFragment (
    quhao int not null primary key,
    data text not null default ''
);

-- The log database: statistics and the back office's operation log, written through
-- the log server and never read by the game server. Types and defaults as in
-- korvath.sql.

-- New players and players online per zone, once an hour.
create table Log_EveryHour (
    quhao int not null default 0,
    regnum int not null default 0,
    onlinenum int not null default 0
);

-- Distinct players per zone who logged in during the day.
create table Log_HuoYueRenShu (
    quhao int not null default 0,
    renshu int not null default 0
);

-- Operations of the GM web interface; data is the whole request as Lua-style text.
create table Log_WebOperate (
    protocol varchar(64) not null default '',
    gmaccount varchar(64) not null default '',
    data text not null default ''
);

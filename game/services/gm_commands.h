#pragma once
// The GM web operations, one class per operation named as its protocol, each overriding
// only Run: it reads its fields, calls the module or manager that does the work and
// replies once, at once or, for a player not in memory, after the load.
// Main thread only; no lock.

#include "framework/foundation/data.h"
#include "game/services/http.h"

// GM accounts and zones.
class checkgm : public Http {
  public:
    void Run(Talvik::Data& request) override;
};
class updategmpsw : public Http {
  public:
    void Run(Talvik::Data& request) override;
};
class addqu : public Http {
  public:
    void Run(Talvik::Data& request) override;
};
class hequ : public Http {
  public:
    void Run(Talvik::Data& request) override;
};
class setxianshibiaozhi : public Http {
  public:
    void Run(Talvik::Data& request) override;
};

// Scrolling announcements and notices.
class addpaomadeng : public Http {
  public:
    void Run(Talvik::Data& request) override;
};
class deletepaomadeng : public Http {
  public:
    void Run(Talvik::Data& request) override;
};
class addnotice : public Http {
  public:
    void Run(Talvik::Data& request) override;
};
class deletenotice : public Http {
  public:
    void Run(Talvik::Data& request) override;
};

// One player's mail, data and values.
class getplayerdata : public Http {
  public:
    void Run(Talvik::Data& request) override;
};
class sendmail : public Http {
  public:
    void Run(Talvik::Data& request) override;
};
class setforbid : public Http {
  public:
    void Run(Talvik::Data& request) override;
};
class setviplevel : public Http {
  public:
    void Run(Talvik::Data& request) override;
};
class setlevel : public Http {
  public:
    void Run(Talvik::Data& request) override;
};
class addat : public Http {
  public:
    void Run(Talvik::Data& request) override;
};
class addpower : public Http {
  public:
    void Run(Talvik::Data& request) override;
};
class adddex : public Http {
  public:
    void Run(Talvik::Data& request) override;
};
class addexp : public Http {
  public:
    void Run(Talvik::Data& request) override;
};
class addgold : public Http {
  public:
    void Run(Talvik::Data& request) override;
};

// A hero, item, skill or material given to one player.
class addhero : public Http {
  public:
    void Run(Talvik::Data& request) override;
};
class addequipment : public Http {
  public:
    void Run(Talvik::Data& request) override;
};
class addskill : public Http {
  public:
    void Run(Talvik::Data& request) override;
};
class addmaterial : public Http {
  public:
    void Run(Talvik::Data& request) override;
};

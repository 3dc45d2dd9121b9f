// Values between Lua and Talvik::Data: reading globals, pushing values, calling global
// functions and taking the stack.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/loaders/lua_sys.h"

namespace Talvik {

namespace {

enum class Conversion {
    kDone,
    kOtherType,  // nil, functions, userdata, threads: the caller decides
    kFailed,     // nested too deep (or no stack room): the whole conversion fails
};

// Toward zero; values beyond the 64-bit range saturate and NaN gives 0, since a cast
// of such a double is undefined.
int64_t TruncateNumber(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 9223372036854775808.0) {
        return INT64_MAX;
    }
    if (value <= -9223372036854775808.0) {
        return INT64_MIN;
    }
    return static_cast<int64_t>(value);
}

// A boolean, number or string at the top of the stack, read without converting it in
// place (lua_tostring would turn a number key into a string and upset lua_next).
bool ScalarToData(lua_State* state, Data& out) {
    switch (lua_type(state, -1)) {
        case LUA_TBOOLEAN:
            out = lua_toboolean(state, -1) != 0 ? 1 : 0;
            return true;
        case LUA_TNUMBER:
            out = TruncateNumber(lua_tonumber(state, -1));
            return true;
        case LUA_TSTRING:
            out = lua_tostring(state, -1);  // up to the first zero byte
            return true;
        default:
            return false;
    }
}

Conversion TableToData(lua_State* state, Data& out, int depth);

// Converts the value at the top of the stack; depth is the nesting level it would have
// as a table (1 for a value read on its own).
Conversion TopToData(lua_State* state, Data& out, int depth) {
    if (lua_type(state, -1) == LUA_TTABLE) {
        return depth > LuaSys::kMaxDepth ? Conversion::kFailed : TableToData(state, out, depth);
    }
    return ScalarToData(state, out) ? Conversion::kDone : Conversion::kOtherType;
}

// The table at the top of the stack, which stays there. Pairs whose key or value does
// not convert are left out, and so is a key already present (1 and 1.5 both give 1:
// the pair that lua_next yields first stays).
Conversion TableToData(lua_State* state, Data& out, int depth) {
    out.SetType(DATA_TABLE);
    if (!lua_checkstack(state, 2)) {
        return Conversion::kFailed;
    }
    lua_pushnil(state);
    while (lua_next(state, -2) != 0) {
        auto value = std::make_unique<Data>();
        const Conversion converted = TopToData(state, *value, depth + 1);
        if (converted == Conversion::kFailed) {
            lua_pop(state, 2);
            out.ClearTable();
            return Conversion::kFailed;
        }
        lua_pop(state, 1);
        if (converted != Conversion::kDone) {
            continue;
        }
        auto key = std::make_unique<Data>();
        if (ScalarToData(state, *key) && out.Insert(key.get(), value.get())) {
            key.release();
            value.release();
        }
    }
    return Conversion::kDone;
}

// Sets the stack back to the height it had when the guard was made.
class StackGuard {
  public:
    explicit StackGuard(lua_State* state) : state_(state), top_(lua_gettop(state)) {}
    ~StackGuard() { lua_settop(state_, top_); }
    StackGuard(const StackGuard&) = delete;
    StackGuard& operator=(const StackGuard&) = delete;

  private:
    lua_State* state_;
    int top_;
};

// Room for n more values; running out is a caller pushing without end.
void EnsureRoom(lua_State* state, int n) {
    if (!lua_checkstack(state, n)) {
        Printer()->SASSERT("LuaSys::Push 错误1");
    }
}

void PushValue(lua_State* state, const Data& value) {
    switch (value.GetType()) {
        case DATA_NUMBER:
            EnsureRoom(state, 1);
            lua_pushnumber(state, static_cast<lua_Number>(value.ToNumber()));
            break;
        case DATA_STRING:
            EnsureRoom(state, 1);
            lua_pushlstring(state, value.Text().data(), value.Text().size());
            break;
        case DATA_TABLE: {
            EnsureRoom(state, 3);
            lua_createtable(state, 0, 0);
            for (int i = 0; i < value.GetNum(); ++i) {
                const Data* key = value.GetKey(i);
                const Data* item = value.GetValue(i);
                if (key->IsNil() || item->IsNil()) {
                    continue;
                }
                PushValue(state, *key);
                PushValue(state, *item);
                lua_rawset(state, -3);
            }
            break;
        }
        default:  // nil pushes nothing
            break;
    }
}

}  // namespace

Data LuaSys::GetGlobal(const char* name) {
    if (name == nullptr) {
        return Data();
    }
    Data value;
    Conversion converted = Conversion::kOtherType;
    if (state_ != nullptr && lua_checkstack(state_, 1)) {
        StackGuard guard(state_);
        lua_getfield(state_, LUA_GLOBALSINDEX, name);
        converted = TopToData(state_, value, 1);
    }
    if (converted != Conversion::kDone) {
        Printer()->SASSERT("LuaSys::GetGlobal %s未找到", name);
    }
    return value;
}

double LuaSys::GetGlobalNumber(const char* name) {
    if (name == nullptr || state_ == nullptr || !lua_checkstack(state_, 1)) {
        return 0;
    }
    StackGuard guard(state_);
    lua_getfield(state_, LUA_GLOBALSINDEX, name);
    // Only a number: a string of digits is not a fractional setting.
    return lua_type(state_, -1) == LUA_TNUMBER ? lua_tonumber(state_, -1) : 0;
}

void LuaSys::PushFunction(const char* name) {
    if (state_ == nullptr) {
        return;
    }
    EnsureRoom(state_, 1);
    callBase_ = lua_gettop(state_);
    if (name == nullptr) {
        lua_pushnil(state_);  // the call then fails as a call of nil does
    } else {
        lua_getfield(state_, LUA_GLOBALSINDEX, name);
    }
}

void LuaSys::Push(const char* text) {
    if (state_ == nullptr || text == nullptr) {
        return;
    }
    EnsureRoom(state_, 1);
    lua_pushstring(state_, text);
}

void LuaSys::Push(const std::string& text) {
    if (state_ != nullptr) {
        PushValue(state_, Data(text));
    }
}

void LuaSys::Push(int64_t number) {
    if (state_ != nullptr) {
        PushValue(state_, Data(number));
    }
}

void LuaSys::Push(const Data& value) {
    if (state_ != nullptr) {
        PushValue(state_, value);
    }
}

void LuaSys::SetGlobal(const char* name) {
    if (state_ == nullptr || name == nullptr || lua_gettop(state_) == 0) {
        return;
    }
    lua_setfield(state_, LUA_GLOBALSINDEX, name);
}

std::vector<Data> LuaSys::ExecFun(int results) {
    std::vector<Data> list;
    if (state_ == nullptr) {
        return list;
    }
    const int base = callBase_;
    const int arguments = lua_gettop(state_) - base - 1;
    if (base < 0 || arguments < 0) {
        return list;  // no function pushed since the stack was last taken
    }
    if (results < LUA_MULTRET) {
        results = LUA_MULTRET;
    }
    if ((results > 0 && !lua_checkstack(state_, results)) ||
        lua_pcall(state_, arguments, results, 0) != 0) {
        lua_settop(state_, base);
        return list;
    }
    // The results from the top down; reversed below into the function's order.
    const int count = lua_gettop(state_) - base;
    list.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        Data value;
        if (TopToData(state_, value, 1) != Conversion::kDone) {
            lua_settop(state_, base);
            Printer()->SASSERT("LuaSys::ExecFun 错误1");
        }
        list.push_back(std::move(value));
        lua_pop(state_, 1);
    }
    std::reverse(list.begin(), list.end());
    return list;
}

std::vector<Data> LuaSys::TakeStack() {
    std::vector<Data> list;
    if (state_ == nullptr) {
        return list;
    }
    while (lua_gettop(state_) > 0) {
        Data value;
        if (TopToData(state_, value, 1) == Conversion::kDone) {
            list.push_back(std::move(value));
        }
        lua_pop(state_, 1);
    }
    std::reverse(list.begin(), list.end());
    return list;
}

bool LuaSys::ToData(Data& out) {
    out.SetType(DATA_TABLE);
    if (state_ == nullptr || lua_gettop(state_) == 0 || !lua_istable(state_, -1)) {
        return false;
    }
    StackGuard guard(state_);
    return TableToData(state_, out, 1) == Conversion::kDone;
}

}  // namespace Talvik

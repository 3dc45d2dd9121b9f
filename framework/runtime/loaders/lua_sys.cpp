// The state's life: creation, loading the scripts, reloading them, registered functions.
// Reading globals and calling into Lua are in lua_sys_values.cpp.

#include "framework/runtime/loaders/lua_sys.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "framework/foundation/file_sys.h"
#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"

namespace Talvik {

namespace {

// Every registered function is called through this closure (upvalue 1: the function,
// upvalue 2: its name). A C++ exception must not unwind through the Lua interpreter's
// frames, which would leave the state inconsistent: it is caught here and raised again
// as a Lua error, which the calling script or protected call sees like any other.
int CallRegistered(lua_State* state) {
    lua_CFunction function =
        reinterpret_cast<lua_CFunction>(lua_touserdata(state, lua_upvalueindex(1)));
    char message[512];
    try {
        return function(state);
    } catch (void*) {
        // Lua built as C++ raises its own errors by throwing a pointer: a Lua error
        // raised inside the function passes on unchanged.
        throw;
    } catch (const std::exception& e) {
        snprintf(message, sizeof message, "%s: %s", lua_tostring(state, lua_upvalueindex(2)),
                 e.what());
    } catch (...) {
        snprintf(message, sizeof message, "%s: C++ exception",
                 lua_tostring(state, lua_upvalueindex(2)));
    }
    lua_pushstring(state, message);
    return lua_error(state);
}

}  // namespace

void LuaSys::Init() {
    Close();
    state_ = luaL_newstate();
    if (state_ == nullptr) {
        return;  // out of memory: no state, which every operation reports or ignores
    }
    owns_ = true;
    luaL_openlibs(state_);
}

void LuaSys::Close() {
    if (owns_ && state_ != nullptr) {
        lua_close(state_);
    }
    state_ = nullptr;
    owns_ = false;
    files_.clear();
    folders_.clear();
    functions_.clear();
    callBase_ = 0;
}

void LuaSys::Attach(lua_State* state) {
    Close();
    state_ = state;
}

bool LuaSys::RunScript(const std::string& path) {
    const int top = lua_gettop(state_);
    // The chunk, or the error text, and the chunk name.
    if (!lua_checkstack(state_, 3)) {
        return false;
    }
    const bool ran =
        luaL_loadfile(state_, path.c_str()) == 0 && lua_pcall(state_, 0, LUA_MULTRET, 0) == 0;
    lua_settop(state_, top);  // what the script returned, or the error text
    return ran;
}

bool LuaSys::RunFolder(const std::string& path, std::string& failed) {
    for (const std::string& file : FileSys::GetAllFile(path.c_str(), "lua")) {
        if (!RunScript(file)) {
            failed = file;
            return false;
        }
    }
    return true;
}

bool LuaSys::LoadFile(const char* path) {
    if (state_ == nullptr || path == nullptr || path[0] == '\0') {
        Printer()->SASSERT("LuaSys::LoadFile 错误1");
    }
    if (!RunScript(path)) {
        Printer()->SASSERT("LuaSys::LoadFile 打开Lua文件%s失败", path);
    }
    files_.emplace_back(path);
    return true;
}

bool LuaSys::LoadFolder(const char* name) {
    if (state_ == nullptr || name == nullptr || name[0] == '\0') {
        Printer()->SASSERT("LuaSys::LoadFolder 错误1");
    }
    const std::string path = FileSys::GetCurrentPath() + "/" + name;
    return LoadFolderByFullPath(path.c_str());
}

bool LuaSys::LoadFolderByFullPath(const char* path) {
    if (state_ == nullptr || path == nullptr || path[0] == '\0') {
        Printer()->SASSERT("LuaSys::LoadFolderByFullPath 错误1");
    }
    // Remembered before anything runs, so a reload lists the folder again.
    folders_.emplace_back(path);
    std::string failed;
    if (!RunFolder(path, failed)) {
        Printer()->SASSERT("LuaSys::LoadFolderByFullPath 打开Lua文件%s失败", failed.c_str());
    }
    return true;
}

bool LuaSys::Reload() {
    return Reload(nullptr);
}

bool LuaSys::Reload(const std::function<bool(LuaSys& fresh)>& accept) {
    // Everything runs in a state of its own; the current one serves every read until
    // the new one is complete.
    LuaSys fresh;
    fresh.Init();
    if (fresh.state_ == nullptr) {
        Printer()->Print("LuaSys::Reload 错误1");
        return false;
    }
    // The functions are there before the scripts run, as they were when the scripts first
    // ran after them; they are registered again below, after the scripts, so a script
    // global of the same name does not replace one.
    for (const auto& [name, function] : functions_) {
        fresh.SetFunction(name.c_str(), function);
    }
    for (const std::string& file : files_) {
        if (!fresh.RunScript(file)) {
            Printer()->Print("LuaSys::LoadFile 打开Lua文件%s失败", file.c_str());
            return false;
        }
        fresh.files_.push_back(file);
    }
    for (const std::string& folder : folders_) {
        fresh.folders_.push_back(folder);
        std::string failed;
        if (!fresh.RunFolder(folder, failed)) {
            Printer()->Print("LuaSys::LoadFolderByFullPath 打开Lua文件%s失败", failed.c_str());
            return false;
        }
    }
    for (const auto& [name, function] : functions_) {
        fresh.Register(name.c_str(), function);
    }
    if (accept && !accept(fresh)) {
        return false;
    }
    SwapWith(fresh);  // fresh now holds the old state and closes it if it is ours
    return true;
}

void LuaSys::SwapWith(LuaSys& other) {
    std::swap(state_, other.state_);
    std::swap(owns_, other.owns_);
    files_.swap(other.files_);
    folders_.swap(other.folders_);
    functions_.swap(other.functions_);
    std::swap(callBase_, other.callBase_);
}

void LuaSys::Register(const char* name, lua_CFunction function) {
    if (name == nullptr || name[0] == '\0' || function == nullptr || state_ == nullptr) {
        return;
    }
    if (functions_.count(name) != 0) {
        Printer()->Print("LuaSys::Register 注册函数%s重复", name);
        return;
    }
    functions_.emplace(name, function);
    SetFunction(name, function);
}

void LuaSys::SetFunction(const char* name, lua_CFunction function) {
    if (!lua_checkstack(state_, 3)) {
        return;
    }
    lua_pushlightuserdata(state_, reinterpret_cast<void*>(function));
    lua_pushstring(state_, name);
    lua_pushcclosure(state_, CallRegistered, 2);
    lua_setfield(state_, LUA_GLOBALSINDEX, name);
}

}  // namespace Talvik

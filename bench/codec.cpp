// The binary payload codec against msgpack on the same content, in one run: encoding a
// Talvik::Data into a frame buffer versus packing msgpack's object tree into a reused
// buffer, and decoding into a Talvik::Data versus unpacking into msgpack's object tree
// and versus nlohmann::json::from_msgpack of the same bytes (an owning tree of dynamic
// values, as Talvik::Data is). Lists (tables keyed 1..n) become msgpack arrays, records
// become maps. Prints the ratios Korvath time / baseline time at the end.
#define MSGPACK_NO_BOOST
#include <benchmark/benchmark.h>
#include <msgpack.hpp>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/baselines/nlohmann_msgpack.h"
#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"

namespace {

using Talvik::Data;
using Talvik::SSerialize;

constexpr unsigned int kFrameBuffer = 1048568;  // a frame less its 8-byte header

std::string Text(const char* stem, int i, size_t length) {
    std::string text = stem + std::to_string(i);
    while (text.size() < length)
        text += static_cast<char>('a' + text.size() % 26);
    return text;
}

// One reply: a code, ~30 fields and a nested record.
Data ReplyRecord() {
    Data reply;
    reply["code"] = 0;
    reply["fid"] = 5;
    reply["protocol"] = 1002;
    for (int i = 0; i < 20; ++i)
        reply[Text("n", i, 6)] = 1000 * i + 17;
    for (int i = 0; i < 6; ++i)
        reply[Text("s", i, 6)] = Text("value", i, 12);
    Data& d = reply["d"];
    d["id"] = 123456;
    d["name"] = "hero name";
    d["level"] = 45;
    d["exp"] = 9876543;
    d["time"] = int64_t{1709600822};
    d["star"] = 3;
    d["rank"] = 2;
    d["power"] = 52000;
    return reply;
}

Data Hero(int i) {
    static const char* const numbers[] = {
        "id",     "tid",    "level",    "exp",      "star",     "rank",   "hp",
        "attack", "defend", "magic",    "crit",     "holdcrit", "miss",   "hit",
        "shield", "broken", "strength", "equip1",   "equip2",   "equip3", "equip4",
        "skill1", "skill2", "skill3",   "train_hp", "train_at", "breach", "create_time"};
    Data hero;
    for (int k = 0; k < static_cast<int>(std::size(numbers)); ++k) {
        hero[numbers[k]] = int64_t{i} * 7919 + k * (k < 6 ? 3 : 104729);
    }
    hero["create_time"] = int64_t{1709600822} + i;
    hero["name"] = Text("hero", i, 10);
    hero["title"] = Text("title", i, 16);
    return hero;
}

Data HeroList() {
    Data list;
    for (int i = 0; i < 200; ++i)
        list.Push(Hero(i));
    return list;
}

Data MailList() {
    Data list;
    for (int i = 0; i < 50; ++i) {
        Data mail;
        mail["id"] = 880000 + i;
        mail["type"] = i % 3;
        mail["state"] = 0;
        mail["time"] = int64_t{1709600822} + 60 * i;
        mail["sender"] = Text("system", i, 100);
        mail["title"] = Text("title", i, 100);
        mail["content"] = Text("content", i, 100);
        Data& reward = mail["reward"];
        reward.Push(Data(1001));
        reward.Push(Data(5));
        list.Push(mail);
    }
    return list;
}

// True when the table's keys are 1, 2, 3, ... in order: msgpack gets an array.
bool IsList(const Data& table) {
    for (int i = 0; i < table.GetNum(); ++i) {
        const Data& key = *table.GetKey(i);
        if (!key.IsNumber() || key.ToNumber() != i + 1)
            return false;
    }
    return true;
}

void PackData(msgpack::packer<msgpack::sbuffer>& packer, const Data& value) {
    switch (value.GetType()) {
        case Talvik::DATA_NUMBER:
            packer.pack_int64(value.ToNumber());
            break;
        case Talvik::DATA_STRING:
            packer.pack_str(static_cast<uint32_t>(value.Text().size()));
            packer.pack_str_body(value.Text().data(), static_cast<uint32_t>(value.Text().size()));
            break;
        case Talvik::DATA_TABLE:
            if (IsList(value)) {
                packer.pack_array(static_cast<uint32_t>(value.GetNum()));
                for (int i = 0; i < value.GetNum(); ++i)
                    PackData(packer, *value.GetValue(i));
            } else {
                packer.pack_map(static_cast<uint32_t>(value.GetNum()));
                for (int i = 0; i < value.GetNum(); ++i) {
                    PackData(packer, *value.GetKey(i));
                    PackData(packer, *value.GetValue(i));
                }
            }
            break;
        default:
            packer.pack_nil();
    }
}

// One shape in both forms.
struct Shape {
    Data value;
    std::string korvath;             // its binary payload
    msgpack::sbuffer packed;         // its msgpack bytes
    msgpack::object_handle objects;  // msgpack's object tree of the same content
};

Shape& GetShape(const std::string& name) {
    static std::map<std::string, Shape> shapes;
    auto found = shapes.find(name);
    if (found != shapes.end())
        return found->second;
    Shape& shape = shapes[name];
    shape.value = name == "reply" ? ReplyRecord() : name == "heroes" ? HeroList() : MailList();
    std::vector<char> buffer(kFrameBuffer);
    const int n = SSerialize::ToBinary_Helper(shape.value, buffer.data(), kFrameBuffer);
    shape.korvath.assign(buffer.data(), static_cast<size_t>(n));
    msgpack::packer<msgpack::sbuffer> packer(shape.packed);
    PackData(packer, shape.value);
    shape.objects = msgpack::unpack(shape.packed.data(), shape.packed.size());
    return shape;
}

void EncodeKorvath(benchmark::State& state, const std::string& name) {
    Shape& shape = GetShape(name);
    std::vector<char> buffer(kFrameBuffer);
    for (auto _ : state) {
        int n = SSerialize::ToBinary_Helper(shape.value, buffer.data(), kFrameBuffer);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * shape.korvath.size()));
}

void EncodeMsgpack(benchmark::State& state, const std::string& name) {
    Shape& shape = GetShape(name);
    msgpack::sbuffer out(kFrameBuffer);
    for (auto _ : state) {
        out.clear();  // keeps its memory, as the frame buffer does
        msgpack::pack(out, shape.objects.get());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * shape.packed.size()));
}

void DecodeKorvath(benchmark::State& state, const std::string& name) {
    Shape& shape = GetShape(name);
    for (auto _ : state) {
        Data value;
        bool ok = SSerialize::FromBinary(value, shape.korvath.data(),
                                         static_cast<unsigned int>(shape.korvath.size()));
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * shape.korvath.size()));
}

void DecodeMsgpack(benchmark::State& state, const std::string& name) {
    Shape& shape = GetShape(name);
    for (auto _ : state) {
        msgpack::object_handle handle = msgpack::unpack(shape.packed.data(), shape.packed.size());
        benchmark::DoNotOptimize(handle.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * shape.packed.size()));
}

void DecodeNlohmann(benchmark::State& state, const std::string& name) {
    const Shape& shape = GetShape(name);
    korvath_bench::DecodeNlohmann(state, shape.packed.data(), shape.packed.size());
}

// Not a codec: a deep copy of the same value builds the same tables with no bytes to read
// and no key to look up, the floor of what decoding into a Talvik::Data can cost.
void CopyData(benchmark::State& state, const std::string& name) {
    Shape& shape = GetShape(name);
    for (auto _ : state) {
        Data copy(shape.value);
        benchmark::DoNotOptimize(copy);
    }
}

// Keeps each benchmark's time per iteration so the ratios can be printed after the run.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                // The fastest repetition: the least disturbed by other work on the machine.
                const double time = run.GetAdjustedCPUTime();
                auto [it, added] = times_.emplace(run.benchmark_name(), time);
                if (!added && time < it->second)
                    it->second = time;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Cold, so its size leaves alone how the compiler inlines msgpack's writer into the
    // measured loops (a larger warm function here made the msgpack baseline 30% slower).
    [[gnu::cold]] void PrintRatios() const {
        std::printf(
            "\nKorvath CPU time / baseline CPU time (targets: encode <= 1 msgpack; decode <= 2 "
            "msgpack, <= 1 nlohmann)\n");
        std::printf("%-8s %8s %8s %8s   %10s %10s %10s %10s %10s %10s\n", "shape", "encode",
                    "decode", "dec/nl", "enc ns", "mp enc ns", "dec ns", "mp dec ns", "nl dec ns",
                    "copy ns");
        for (const char* shape : {"reply", "heroes", "mails"}) {
            const double ek = Time("Encode/Korvath/", shape);
            const double em = Time("Encode/msgpack/", shape);
            const double dk = Time("Decode/Korvath/", shape);
            const double dm = Time("Decode/msgpack/", shape);
            const double dn = Time("Decode/nlohmann/", shape);
            const double copy = Time("Copy/Data/", shape);
            std::printf("%-8s %8.2f %8.2f %8.2f   %10.0f %10.0f %10.0f %10.0f %10.0f %10.0f\n",
                        shape, Ratio(ek, em), Ratio(dk, dm), Ratio(dk, dn), ek, em, dk, dm, dn,
                        copy);
        }
    }

  private:
    static double Ratio(double korvath, double msgpack) {
        return korvath > 0 && msgpack > 0 ? korvath / msgpack : 0;
    }

    double Time(const std::string& prefix, const char* shape) const {
        auto found = times_.find(prefix + shape);
        return found == times_.end() ? 0 : found->second;
    }

    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    for (const char* shape : {"reply", "heroes", "mails"}) {
        const std::string name(shape);
        benchmark::RegisterBenchmark(("Encode/Korvath/" + name).c_str(), EncodeKorvath, name);
        benchmark::RegisterBenchmark(("Encode/msgpack/" + name).c_str(), EncodeMsgpack, name);
        benchmark::RegisterBenchmark(("Decode/Korvath/" + name).c_str(), DecodeKorvath, name);
        benchmark::RegisterBenchmark(("Decode/msgpack/" + name).c_str(), DecodeMsgpack, name);
        benchmark::RegisterBenchmark(("Decode/nlohmann/" + name).c_str(), DecodeNlohmann, name);
        benchmark::RegisterBenchmark(("Copy/Data/" + name).c_str(), CopyData, name);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}

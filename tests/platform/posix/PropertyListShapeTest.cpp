// Binary property lists whose objects refer to each other in hostile ways:
// the shape check walks each object once, so its time and memory follow the
// file's size, and the parser never gets a list it would loop on or blow up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/PropertyList.h"
#include "tests/support/TestSupport.h"

namespace {

std::string bigEndian(uint64_t value, size_t width) {
  std::string out(width, '\0');
  for (size_t i = 0; i < width; ++i) out[width - 1 - i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// A container's marker and count: kind 0xA array, 0xD dictionary.
std::string marker(unsigned kind, uint64_t count) {
  if (count < 15) return std::string(1, static_cast<char>((kind << 4) | count));
  return std::string(1, static_cast<char>((kind << 4) | 0xF)) + '\x13' + bigEndian(count, 8);
}

struct List {
  size_t refSize = 4;
  std::vector<std::string> objects;  // object 0 is the top

  std::string ref(uint64_t object) const { return bigEndian(object, refSize); }
  uint64_t add(std::string object) {
    objects.push_back(std::move(object));
    return objects.size() - 1;
  }
  std::string array(const std::vector<uint64_t>& children) const {
    std::string out = marker(0xA, children.size());
    for (uint64_t child : children) out += ref(child);
    return out;
  }
  std::string bytes() const {
    std::string body = "bplist00";
    std::vector<uint64_t> offsets;
    for (const std::string& object : objects) {
      offsets.push_back(body.size());
      body += object;
    }
    const uint64_t table = body.size();
    for (uint64_t offset : offsets) body += bigEndian(offset, 8);
    return body + std::string(6, '\0') + '\x08' + static_cast<char>(refSize) + bigEndian(objects.size(), 8) +
           bigEndian(0, 8) + bigEndian(table, 8);
  }
};

std::string ascii(const std::string& text) { return marker(0x5, text.size()) + text; }

// A chain of arrays, each holding the next; the last holds tail (none when
// tail is past the chain).
void chain(List& list, size_t length, uint64_t tail) {
  const uint64_t first = list.objects.size();
  for (size_t i = 0; i + 1 < length; ++i) list.add(list.array({first + i + 1}));
  list.add(tail < first ? list.array({tail}) : list.array({}));
}

std::string chainOf(size_t length) {
  List list;
  chain(list, length, SIZE_MAX);
  return list.bytes();
}

TEST(PropertyListShape, EachObjectIsWalkedOnce) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* problem;  // "" when the list is fine
  };
  List twoInACircle;
  twoInACircle.add(twoInACircle.array({1}));
  twoInACircle.add(twoInACircle.array({0}));

  // 1000 keys sharing one value: the parser builds it 1000 times, which is fine.
  List sharedValue;
  {
    std::string dict = marker(0xD, 1000);
    for (uint64_t i = 0; i < 1000; ++i) dict += sharedValue.ref(2 + i);
    for (uint64_t i = 0; i < 1000; ++i) dict += sharedValue.ref(1);
    sharedValue.add(dict);
    sharedValue.add(ascii("Close"));
    for (int i = 0; i < 1000; ++i) sharedValue.add(ascii("k" + std::to_string(i)));
  }

  // Forty levels, each holding the next level twice: 2^40 nodes once parsed.
  List doubling;
  for (uint64_t i = 0; i < 40; ++i) doubling.add(doubling.array({i + 1, i + 1}));
  doubling.add(ascii("leaf"));

  // A chain of ten reached first near the top, then again from the end of a
  // chain of sixty: the second place nests past the limit.
  List sharedDeep;
  sharedDeep.add(sharedDeep.array({1, 11}));
  chain(sharedDeep, 10, SIZE_MAX);  // objects 1..10
  chain(sharedDeep, 60, 1);         // objects 11..70, the last holding object 1
  List sharedShallow;
  sharedShallow.add(sharedShallow.array({1, 11}));
  chain(sharedShallow, 10, SIZE_MAX);
  chain(sharedShallow, 50, 1);

  const Case kCases[] = {
      {"an array holding itself a million times", hmtest::SelfHoldingPropertyList(), "refers to itself"},
      {"two arrays holding each other", twoInACircle.bytes(), "refers to itself"},
      {"one value shared by a thousand keys", sharedValue.bytes(), ""},
      {"forty levels each holding the next twice", doubling.bytes(), "refers to its objects too often"},
      {"64 nested arrays", chainOf(64), ""},
      {"65 nested arrays", chainOf(65), "nests deeper than 64"},
      {"100 000 nested arrays", chainOf(100000), "nests deeper than 64"},
      {"a shared chain reached again too deep", sharedDeep.bytes(), "nests deeper than 64"},
      {"a shared chain reached again within the limit", sharedShallow.bytes(), ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string problem;
    HMPlist root = HMParsePropertyList(c.bytes, &problem);
    EXPECT_EQ(problem, c.problem);
    EXPECT_EQ(root != nullptr, std::string(c.problem).empty());
  }
}

}  // namespace

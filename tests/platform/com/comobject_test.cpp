// The IUnknown of single-interface objects and their class factory
// (com/comobject.h): interfaces answered, reference counts and deletion,
// and the factory's refusals.
#include <gtest/gtest.h>

#include "com/comobject.h"

namespace {

// These two IIDs differ only in their last byte, so a comparison that stopped short of the full 16
// bytes would take one for the other.
const IID IID_ICounter = {0x5B1E0C2A, 0x7F31, 0x4E0D, {0x8A, 0x11, 0x2C, 0x44, 0x90, 0x01, 0xAB, 0x01}};
const IID IID_IOther = {0x5B1E0C2A, 0x7F31, 0x4E0D, {0x8A, 0x11, 0x2C, 0x44, 0x90, 0x01, 0xAB, 0x02}};

struct ICounter : IUnknown {
  virtual int Value() = 0;
};

// Number of Counter objects alive, kept by the constructor and destructor. Each test sets it to 0
// first, so its checks do not depend on what ran before.
int g_alive = 0;

class Counter final : public VgComObject<Counter, ICounter, IID_ICounter> {
 public:
  Counter() { ++g_alive; }
  ~Counter() { --g_alive; }
  int Value() override { return 7; }
};

TEST(ComObject, AnswersItsInterfaceAndIUnknownAndIsDeletedWithTheLastReference) {
  g_alive = 0;
  auto* c = new Counter;
  ICounter* itf = nullptr;
  ASSERT_EQ(c->QueryInterface(IID_ICounter, reinterpret_cast<void**>(&itf)), S_OK);
  EXPECT_EQ(itf, static_cast<ICounter*>(c));
  IUnknown* unk = nullptr;
  ASSERT_EQ(c->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
  EXPECT_EQ(unk, static_cast<IUnknown*>(itf));
  // Preset to a non-null value, so the null check below proves that the refusal itself wrote the
  // pointer.
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(c->QueryInterface(IID_IOther, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(c->QueryInterface(IID_ICounter, nullptr), E_POINTER);
  // The new object holds one reference and the two successful queries added one each. The refused
  // queries added none, so the three releases return 2, 1 and 0.
  EXPECT_EQ(unk->Release(), 2u);
  EXPECT_EQ(itf->Release(), 1u);
  EXPECT_EQ(g_alive, 1);
  EXPECT_EQ(c->Release(), 0u);
  EXPECT_EQ(g_alive, 0);
}

TEST(ComObject, FactoryMakesObjectsAndRefusesAggregationAndUnknownInterfaces) {
  g_alive = 0;
  auto* f = new VgComFactory<Counter>;
  ICounter* itf = nullptr;
  ASSERT_EQ(f->CreateInstance(nullptr, IID_ICounter, reinterpret_cast<void**>(&itf)), S_OK);
  ASSERT_NE(itf, nullptr);
  EXPECT_EQ(itf->Value(), 7);
  EXPECT_EQ(g_alive, 1);
  // One Release destroys the object, so the factory kept no reference of its own.
  EXPECT_EQ(itf->Release(), 0u);
  EXPECT_EQ(g_alive, 0);

  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(f->CreateInstance(nullptr, IID_IOther, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(g_alive, 0);  // the object made for the refused call is gone
  p = reinterpret_cast<void*>(1);
  // The factory serves as the outer object only because a non-null IUnknown is needed.
  EXPECT_EQ(f->CreateInstance(f, IID_IUnknown, &p), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(f->CreateInstance(nullptr, IID_ICounter, nullptr), E_POINTER);
  EXPECT_EQ(f->LockServer(TRUE), S_OK);
  EXPECT_EQ(f->Release(), 0u);
}

}  // namespace

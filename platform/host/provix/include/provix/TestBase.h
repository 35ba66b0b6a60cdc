#pragma once
// The host's check runner. Its registry, runner loop and assertion reporting are GoogleTest's, built as
// this one shared library, so that checks registered by any library the host loads and the runner that
// runs them share one registry. Fixtures of the host's checks derive from these bases.

#include <gtest/gtest.h>

namespace provix {

class TestBase : public ::testing::Test {};

template <class Param>
class ParamTestBase : public TestBase, public ::testing::WithParamInterface<Param> {
};

} // namespace provix

// A plain check whose suite name is any text (the host's suites are dotted, "Korrin.AssetCache"):
//
//   PROVIX_TEST_F("Korrin.AssetCache", Pointer, TestAssetCache) { ... }
//
// registers the case Pointer of that suite, a class Pointer_ProvixClass_<line> derived from the fixture.
#define PROVIX_TEST_F(inSuite, inCase, inFixture)                                                                      \
    PROVIX_TEST_CLASS_(inSuite, inCase, inFixture, PROVIX_CONCAT_(inCase##_ProvixClass_, __LINE__))

#define PROVIX_CONCAT_(inLeft, inRight) PROVIX_CONCAT_TEXT_(inLeft, inRight)
#define PROVIX_CONCAT_TEXT_(inLeft, inRight) inLeft##inRight

#define PROVIX_TEST_CLASS_(inSuite, inCase, inFixture, inClass)                                                        \
    class inClass : public inFixture {                                                                                 \
    private:                                                                                                           \
        void TestBody() override;                                                                                      \
        static ::testing::TestInfo* const sInfo;                                                                       \
    };                                                                                                                 \
    ::testing::TestInfo* const inClass::sInfo = ::testing::internal::MakeAndRegisterTestInfo(                          \
        inSuite, #inCase, nullptr, nullptr, ::testing::internal::CodeLocation(__FILE__, __LINE__),                     \
        ::testing::internal::GetTypeId<inFixture>(),                                                                   \
        ::testing::internal::SuiteApiResolver<inFixture>::GetSetUpCaseOrSuite(__FILE__, __LINE__),                     \
        ::testing::internal::SuiteApiResolver<inFixture>::GetTearDownCaseOrSuite(__FILE__, __LINE__),                  \
        new ::testing::internal::TestFactoryImpl<inClass>);                                                            \
    void inClass::TestBody()

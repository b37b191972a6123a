/*
 * Checks which errors ui::react_or_rethrow hands to the context's disk_error_reaction and which
 * leave it as a console::Error. With a reaction set, 61, 70, 71 and 76 are swallowed, while 53, 24
 * and 5 are raised with number and line unchanged.
 */
#include "ui/context.h"

#include <gtest/gtest.h>

#include "console/screen/headless.h"

namespace {

TEST(ReactOrRethrow, DiskErrorsGoToTheReactionOthersRaiseOn) {
  struct Case {
    int number;
    bool with_reaction;
    bool reacted;
  };
  const Case cases[] = {{61, true, true},  {70, true, true},  {71, true, true}, {76, true, true},
                        {53, true, false}, {24, true, false}, {5, true, false}, {71, false, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.number << (k.with_reaction ? " with" : " without"));
    console::HeadlessConsole hc;
    ui::Context ctx{hc.con, {}, {}, {}};
    int seen = 0;
    // Without this assignment the reaction stays empty, and even 71, handled in the third case,
    // has to come back as an exception.
    if (k.with_reaction) ctx.disk_error_reaction = [&](const console::Error& e) { seen = e.number; };
    const console::Error e(k.number, 42);
    if (k.reacted) {
      EXPECT_NO_THROW(ui::react_or_rethrow(ctx, e));
      EXPECT_EQ(seen, k.number);
    } else {
      try {
        ui::react_or_rethrow(ctx, e);
        ADD_FAILURE() << "not raised";
      } catch (const console::Error& raised) {
        EXPECT_EQ(raised.number, k.number);
        EXPECT_EQ(raised.line, 42);
      }
      EXPECT_EQ(seen, 0);
    }
  }
}

}  // namespace

// The route planner's context read through kxIMapContext, as the map
// objects engine reads it for costs, lengths and per-map lookups.
#include <gtest/gtest.h>

#include "kx/routing/planner.h"
#include "kx/routing/routingmapcontext.h"

namespace {

// Fills a routing context by hand and checks that the installed kxIMapContext reports its values.
// The adapter is fetched once, before a context exists, and the same pointer answers with zeros,
// then with the context's data, then with state 0 again after the context is destroyed. It
// therefore looks up the current context at each call.
TEST(RoutingMapContext, AnswersFromTheCurrentRoutingContext) {
  kxInstallRoutingMapContext();
  const kxIMapContext* mc = kxGetMapContext();
  ASSERT_NE(mc, nullptr);
  EXPECT_EQ(mc->State(), 0) << "no routing context";
  EXPECT_EQ(mc->MapCount(), 0);
  EXPECT_EQ(mc->MapKind(0), 0);
  {
    kxCRoutingContext context;
    // Creates the two map records; the assignments below index into them.
    ASSERT_TRUE(kxCreateMapRoutingRecords(&context, 2));
    context.records[0].type = kxRouteMapDetail;
    context.records[0].setCount = 3;
    context.records[0].layerCount = 2;
    context.records[0].layers[0] = 7;
    context.records[0].layers[1] = 9;
    context.records[1].type = kxRouteMapApproximated;
    context.records[1].altCount = 1;
    context.records[1].altLayers[0] = 12;
    context.params.costInMillisec = 1;
    context.params.latScale = 1024;
    context.params.latStep = 0;
    context.params.categoryCount = 12;
    context.params.speeds[2] = 90;
    // Element 0 comes back as xScale and element 3 as yOrigin.
    const double frame[4] = {1e-5, 1e-5, 0.5, -0.5};
    context.SetReferenceFrame(frame);

    EXPECT_EQ(mc->State(), 1);
    EXPECT_EQ(mc->MapCount(), 2);
    EXPECT_EQ(mc->MapKind(0), 1);
    EXPECT_EQ(mc->MapKind(1), 2);
    EXPECT_EQ(mc->MapKind(2), 0) << "beyond the maps";
    EXPECT_EQ(mc->LevelCount(0), 3);
    ASSERT_EQ(mc->LayerCount(0), 2);
    EXPECT_EQ(mc->LayerIds(0)[1], 9);
    ASSERT_EQ(mc->SecondaryCount(1), 1);
    EXPECT_EQ(mc->SecondaryIds(1)[0], 12);
    EXPECT_TRUE(mc->CostInMillisec());
    EXPECT_EQ(mc->CosMultiplier(), 1024);
    EXPECT_EQ(mc->CosStep(), 1) << "a zero step never divides";
    EXPECT_EQ(mc->SpeedCategoryCount(), 10) << "the speed table holds ten";
    EXPECT_EQ(mc->SpeedTable()[2], 90);
    EXPECT_EQ(mc->Transform().xScale, 1e-5);
    EXPECT_EQ(mc->Transform().yOrigin, -0.5);
  }
  EXPECT_EQ(mc->State(), 0) << "the context went";
  // The installed adapter is global, so it is removed here to keep it from later tests.
  kxSetMapContext(nullptr);
}

}  // namespace

// Makers of the chart and extended attribute facets: see kx/core/facetmakers.h.
#include "kx/core/facetmakers.h"

#include <atomic>

#include "kx/core/allocseam.h"
#include "kx/core/chartfacet.h"
#include "kx/core/extendedfacet.h"
#include "kx/core/feature.h"

namespace {

// Installs the makers through which features create their chart and extended facets.
std::atomic<kxCChartProviderRegistry*> g_charts{nullptr};

kxCFacet* MakeChart() { return kxCoreNew<kxCChartFacet>(g_charts.load()); }
kxCFacet* MakeExtended() { return kxCoreNew<kxCExtendedFacet>(); }

}  // namespace

void kxInstallAttributeFacetMakers(kxCChartProviderRegistry* charts) {
  // Stored before the makers are installed, so a chart facet made right afterwards gets this
  // registry. Existing facets keep the one they were given.
  g_charts.store(charts);
  kxCFeature::InstallFacetMaker(kxCFeature::kChart, &MakeChart);
  kxCFeature::InstallFacetMaker(kxCFeature::kExtended, &MakeExtended);
}

kxCChartProviderRegistry* kxAttributeFacetCharts() { return g_charts.load(); }

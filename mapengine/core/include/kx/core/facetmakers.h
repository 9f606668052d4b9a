// The attribute facets a feature makes on first request: the chart facet
// (slot kChart) over the installed chart provider registry and the extended
// attribute facet (slot kExtended). The map set installs them at every load.
#pragma once

struct kxCChartProviderRegistry;

// Installs both makers; new chart facets read `charts` (may be null: no
// provider is chosen). The registry outlives the features made after.
void kxInstallAttributeFacetMakers(kxCChartProviderRegistry* charts);
// The registry new chart facets read.
kxCChartProviderRegistry* kxAttributeFacetCharts();

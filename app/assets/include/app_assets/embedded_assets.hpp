// The front end's built pages (web/dist), embedded brotli-compressed. When
// the front end has not been set up, a placeholder page stands in.
#pragma once

#include <platform/assets.hpp>

#include <cstddef>

namespace velmorine::app_assets {

const platform::AssetSource& embedded_assets();
std::size_t embedded_asset_count();

}  // namespace velmorine::app_assets

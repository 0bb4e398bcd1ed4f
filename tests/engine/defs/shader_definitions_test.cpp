#include <gtest/gtest.h>

#include "defs/tvk_shader_defs.h"
#include "scene/tvk_shader_definition.h"

TEST(DefsShaderRegistry, structure_definitions_resolve)
{
    EXPECT_NE(tvk_shader_definition_find("tvk_composite"), nullptr);
}

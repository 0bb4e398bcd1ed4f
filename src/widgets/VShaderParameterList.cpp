#include "VShaderParameterList.h"

#include "tvkShader_edit_parm.h"

float* parameterFloat(tvkShader_edit_parm* entry)
{
    return reinterpret_cast<float*>(entry->value);
}

int* parameterInt(tvkShader_edit_parm* entry)
{
    return reinterpret_cast<int*>(entry->value);
}

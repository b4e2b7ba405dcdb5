// The keyboard commands: six keys move the camera one unit, seven function keys set a render state.
#include "app.h"
#include "renderer.h"

struct KeyCommand {
    WPARAM key;
    FLOAT* offset = NULL;  // the camera offset to move, or NULL for a render-state key
    double step = 0.0;
    D3DRENDERSTATETYPE state = {};
    DWORD value = 0;
};

static const KeyCommand keyCommands[] = {
    {.key = VK_PRIOR, .offset = &cameraZ, .step = +1.0},
    {.key = VK_NEXT, .offset = &cameraZ, .step = -1.0},
    {.key = VK_LEFT, .offset = &cameraX, .step = -1.0},
    {.key = VK_UP, .offset = &cameraY, .step = +1.0},
    {.key = VK_RIGHT, .offset = &cameraX, .step = +1.0},
    {.key = VK_DOWN, .offset = &cameraY, .step = -1.0},
    {.key = VK_F1, .state = D3DRS_CULLMODE, .value = D3DCULL_NONE},
    {.key = VK_F2, .state = D3DRS_CULLMODE, .value = D3DCULL_CCW},
    {.key = VK_F3, .state = D3DRS_CULLMODE, .value = D3DCULL_CW},
    {.key = VK_F4, .state = D3DRS_SHADEMODE, .value = D3DSHADE_FLAT},
    {.key = VK_F5, .state = D3DRS_SHADEMODE, .value = D3DSHADE_GOURAUD},
    {.key = VK_F6, .state = D3DRS_ZENABLE, .value = D3DZB_TRUE},
    {.key = VK_F7, .state = D3DRS_ZENABLE, .value = D3DZB_FALSE},
};

void runKeyCommand(WPARAM key)
{
    for (const KeyCommand& command : keyCommands) {
        if (command.key != key)
            continue;
        if (command.offset != NULL)
            *command.offset = (FLOAT)(*command.offset + command.step);
        else
            device->SetRenderState(command.state, command.value);
        return;
    }
}

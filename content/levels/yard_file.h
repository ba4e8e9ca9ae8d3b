#pragma once
// The yard's places: content/levels/yard.json, read once per process.
//
//   { "roads": {"streets_x": [x, ...] west to east, "avenues_z": [z, ...] south to north,
//               "half_width": centreline to kerb, "lane_offset": centreline to a lane's middle},
//     "walls": [x0, z0, x1, z1]  the outer walls' inner faces; every road lies inside
//     "bays": [{"ring": trigger name, "sign": text over the entrance, "lane_x": x,
//               "z_in": z, "z_out": z (where the lane leaves and joins the avenues),
//               "yaw": direction through the bay, "anchor": [x, z] (where the car parks),
//               "building": [x0, z0, x1, z1]}, ...],            five, in task order
//     "starts": [{"position": [x, z], "yaw": deg, "note"}, ...],  one per mission mode, three
//     "second_car": {"position": [x, z], "yaw": deg, "note"},  where the second car waits
//     "delivery_pads": [{"position": [x, z], "access": [x, z] on a road centreline}, ...],
//     "lot_cars": [{"position": [x, z], "yaw": deg}, ...],       the customer lot's parked cars
//     "paved": [{"rect": [x0, z0, x1, z1], "note"}, ...],        paved ground besides the roads
//                                                                 and bay lanes (the first is the
//                                                                 customer lot, laid in concrete)
//     "buildings": [{"rect": ..., "note"}, ...], "gravel": [{"rect": ..., "note"}, ...] }
//
// Yard coordinates (yard.h): x east, z north, metres; yaw 0 north, 90 east. The bays' props are
// in yard_props.json beside it (yard_props.h). Every field is required; a file that breaks any of it is logged
// with the file, the element and the field, and the yard the game was built with is used instead
// (the level files are checked against the yard, so half a yard is no use).
#include <optional>
#include <string>
#include <vector>

#include "content/levels/yard.h"

namespace content::yard {

struct YardLayout {
    RoadGrid roads;
    Rect walls{0, 0, 0, 0};
    StartPlace secondCar{{0, 0, 0}, 0};
    std::vector<BayPlace> bays;  // kBayCount
    std::vector<StartPlace> starts;  // 3
    std::vector<DeliveryPad> pads;
    std::vector<StartPlace> lotCars;
    std::vector<Rect> paved, buildings, gravel;
};

std::optional<YardLayout> ParseYard(const std::string& text, const std::string& fileName, std::string* error);
// yard.json from the content folder, else the built-in copy (logged).
const YardLayout& Layout();

}  // namespace content::yard

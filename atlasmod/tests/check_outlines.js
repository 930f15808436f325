#!/usr/bin/env node
// Checks the map page's generated country outlines as Leaflet draws them, on the flat plane
// of longitude and latitude: every ring closed and within -180..180 and -90..90, no step
// between neighbouring points wider than 180 degrees of longitude (which draws a band
// straight across the map), and sample places inside or outside their countries.
//   node check_outlines.js path/to/outlines.js
'use strict';
const path = require('path');

global.window = {};
require(path.resolve(process.argv[2]));
const outlines = window.atlasOutlines;
const failures = [];

function polygonsOf(geometry) {
    return geometry.type === 'Polygon' ? [geometry.coordinates] : geometry.coordinates;
}

function checkRing(name, ring) {
    const [first, last] = [ring[0], ring[ring.length - 1]];
    if (ring.length < 4 || first[0] !== last[0] || first[1] !== last[1]) {
        failures.push(`${name}: a ring of ${ring.length} points is not closed`);
    }
    ring.forEach(([lng, lat], i) => {
        if (!(Math.abs(lng) <= 180 && Math.abs(lat) <= 90)) {
            failures.push(`${name}: point ${i} [${lng}, ${lat}] lies off the map`);
        }
        if (i > 0 && Math.abs(lng - ring[i - 1][0]) > 180) {
            failures.push(`${name}: from [${ring[i - 1]}] to [${ring[i]}] the ring jumps across the map`);
        }
    });
}

// Even-odd rule over all rings of the country, as an SVG path with its holes fills.
function contains(geometry, lng, lat) {
    let inside = false;
    polygonsOf(geometry).forEach((polygon) => polygon.forEach((ring) => {
        for (let i = 1; i < ring.length; ++i) {
            const [x1, y1] = ring[i - 1];
            const [x2, y2] = ring[i];
            if ((y1 > lat) !== (y2 > lat) && lng < x1 + (lat - y1) / (y2 - y1) * (x2 - x1)) {
                inside = !inside;
            }
        }
    }));
    return inside;
}

const countries = {};
outlines.features.forEach((feature) => {
    countries[feature.properties.name] = feature.geometry;
    polygonsOf(feature.geometry).forEach((polygon) => polygon.forEach((ring) => checkRing(feature.properties.name, ring)));
});

// [country, longitude, latitude, inside?]
const places = [
    ['Russia', 37.6, 55.75, true],     // Moscow
    ['Russia', 178, 68, true],         // Chukotka, west of the antimeridian
    ['Russia', -10, 68, false],        // the Norwegian Sea
    ['Russia', -40, 67, false],        // Greenland
    ['Russia', -150, 66, false],       // Alaska
    ['Fiji', 178, -17.8, true],        // Viti Levu
    ['Fiji', -150, -16.5, false],      // the open Pacific
    ['Fiji', 0, -16.5, false],         // the Atlantic
    ['Antarctica', 0, -80, true],
    ['Antarctica', 179.5, -85, true],   // south of the Ross Sea, on either side of the antimeridian
    ['Antarctica', -179.5, -85, true],
    ['Antarctica', 0, -60, false],
];
places.forEach(([name, lng, lat, inside]) => {
    if (!countries[name]) {
        failures.push(`${name}: missing`);
    } else if (contains(countries[name], lng, lat) !== inside) {
        failures.push(`${name}: [${lng}, ${lat}] should be ${inside ? 'inside' : 'outside'}`);
    }
});

failures.slice(0, 20).forEach((failure) => console.error(failure));
if (failures.length) {
    console.error(`${failures.length} problems in ${outlines.features.length} outlines`);
    process.exit(1);
}
console.log(`${outlines.features.length} outlines, every ring within the map`);

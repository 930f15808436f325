#!/usr/bin/env node
// Writes the map page's base layer: the Natural Earth country outlines of the world-atlas
// package (TopoJSON), turned into GeoJSON with topojson-client and wrapped in a script that
// sets `window.atlasOutlines`, so that the page reads it from a file: URL without a request.
//   node make_outlines.js OUT.js [countries-110m|countries-50m]
'use strict';
const fs = require('fs');
const path = require('path');

const [out, dataset = 'countries-110m'] = process.argv.slice(2);
if (!out) {
    console.error('usage: make_outlines.js OUT.js [countries-110m|countries-50m]');
    process.exit(2);
}

let topojson, topology;
try {
    topojson = require('topojson-client');
    topology = require(`world-atlas/${dataset}.json`);
} catch (err) {
    console.error(`make_outlines: ${err.message}\n(the npm packages are installed by scripts/install-deps)`);
    process.exit(1);
}

// Three decimals (about 100 m) are far finer than the outlines themselves and halve the file.
function roundCoordinates(key, value) {
    return typeof value === 'number' ? Math.round(value * 1000) / 1000 : value;
}

// Rings that cross the antimeridian (Fiji, the east of Russia) come with a step from +180 to
// -180 in them, and Antarctica's ring runs once around the pole. Drawn as they are, such
// rings join their ends straight across the whole map. Each is cut into the pieces that lie
// on either side of the antimeridian, every piece within -180..180.

// The ring with longitudes made continuous: no step between neighbours exceeds 180 degrees.
function unwrap(ring) {
    const out = [ring[0].slice()];
    for (let i = 1; i < ring.length; ++i) {
        const [lng, lat] = ring[i];
        const previous = out[i - 1][0];
        out.push([lng + 360 * Math.round((previous - lng) / 360), lat]);
    }
    return out;
}

// A ring that goes once around a pole ends 360 degrees from where it began: it is closed
// along the pole's latitude on the side it encloses, in steps of 180 degrees at most.
function closeAroundPole(ring) {
    const first = ring[0];
    const last = ring[ring.length - 1];
    if (Math.abs(last[0] - first[0]) < 180) {
        return ring;
    }
    const meanLat = ring.reduce((sum, point) => sum + point[1], 0) / ring.length;
    const pole = meanLat < 0 ? -90 : 90;
    return ring.concat([[last[0], pole], [(last[0] + first[0]) / 2, pole], [first[0], pole], first.slice()]);
}

// The part of a closed ring between two longitudes (Sutherland-Hodgman, one edge at a time).
function clipToLongitudes(ring, west, east) {
    const inside = [(p) => p[0] >= west, (p) => p[0] <= east];
    const edges = [west, east];
    let points = ring.slice(0, -1);
    for (let e = 0; e < 2 && points.length; ++e) {
        const keep = inside[e];
        const cut = (a, b) => {
            const t = (edges[e] - a[0]) / (b[0] - a[0]);
            return [edges[e], a[1] + t * (b[1] - a[1])];
        };
        const next = [];
        points.forEach((current, i) => {
            const previous = points[(i + points.length - 1) % points.length];
            if (keep(current)) {
                if (!keep(previous)) {
                    next.push(cut(previous, current));
                }
                next.push(current);
            } else if (keep(previous)) {
                next.push(cut(previous, current));
            }
        });
        points = next;
    }
    return points.length >= 3 ? points.concat([points[0].slice()]) : null;
}

function crossesAntimeridian(ring) {
    return ring.some((point, i) => i > 0 && Math.abs(point[0] - ring[i - 1][0]) > 180);
}

// One polygon (outer ring, then holes) as the polygons it makes within -180..180.
function splitPolygon(rings) {
    if (!rings.some(crossesAntimeridian)) {
        return [rings];
    }
    const continuous = rings.map((ring) => closeAroundPole(unwrap(ring)));
    const lngs = continuous[0].map((point) => point[0]);
    const pieces = [];
    for (let k = Math.floor((Math.min(...lngs) + 180) / 360); k * 360 - 180 < Math.max(...lngs); ++k) {
        const shift = (ring) => ring.map(([lng, lat]) => [lng - 360 * k, lat]);
        const clipped = continuous.map((ring) => clipToLongitudes(ring, 360 * k - 180, 360 * k + 180));
        if (clipped[0]) {
            pieces.push(clipped.filter(Boolean).map(shift));
        }
    }
    return pieces;
}

function splitAtAntimeridian(geometry) {
    const polygons = geometry.type === 'Polygon' ? [geometry.coordinates]
        : geometry.type === 'MultiPolygon' ? geometry.coordinates : null;
    if (!polygons) {
        return geometry;
    }
    const pieces = [].concat(...polygons.map(splitPolygon));
    return pieces.length === 1 ? { type: 'Polygon', coordinates: pieces[0] }
        : { type: 'MultiPolygon', coordinates: pieces };
}

const outlines = topojson.feature(topology, topology.objects.countries);
outlines.features.forEach((feature) => {
    if (feature.geometry) {
        feature.geometry = splitAtAntimeridian(feature.geometry);
    }
});
const text = '// Generated by make_outlines.js from world-atlas ' +
    require('world-atlas/package.json').version + ' (Natural Earth, public domain).\n' +
    'window.atlasOutlines = ' + JSON.stringify(outlines, roundCoordinates) + ';\n';
fs.mkdirSync(path.dirname(path.resolve(out)), { recursive: true });
fs.writeFileSync(out + '.tmp', text);
fs.renameSync(out + '.tmp', out);

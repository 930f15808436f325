// The map of the monitored stores. The host hands the store list to initStores() once the
// page has loaded: one text argument holding a JSON array of
// {"storeGuid": text, "storeName": text, "lng": number, "lat": number}.
// Everything runs offline: Leaflet draws the country outlines of outlines.js, and the
// marker-cluster plug-in groups stores that sit close together.
//
// The page runs on the host's GUI thread: no piece of work may hold it for long. initStores()
// keeps the text and returns; reading the list, fitting the view and building and clustering
// the markers follow in steps of a few tens of milliseconds, each its own timer callback.
(function () {
    'use strict';

    var chinese = /^zh/i.test(navigator.language || '');
    var texts = {
        noStores: chinese ? '没有可显示的门店' : 'No stores to show',
        unreadable: chinese ? '门店列表无法读取' : 'The store list could not be read',
        invalid: chinese ? '%1 个门店的坐标无效，未显示' : '%1 stores without valid coordinates are not shown',
        beyond: chinese ? '%1 个门店位于地图可显示的纬度范围（±85°）之外，未显示'
                        : '%1 stores lie beyond the latitudes the map can show (±85°) and are not shown'
    };

    // The fit never zooms closer than city scale: the outlines (1:110m) still mean something
    // there, and a cluster of the fitted stores is spread out around its place (spiderfied).
    // Two levels closer, every store stands on its own: clustering more levels costs time for
    // every marker, and unclustering sooner puts thousands of pins of a dense city on the map
    // at once.
    var FIT_MAX_ZOOM = 10;
    var UNCLUSTERED_ZOOM = FIT_MAX_ZOOM + 2;
    var SPREAD_MAX = 40;        // the most stores of one cluster spread out by themselves
    // The longest a slice of marker building may run before it yields to the host.
    var SLICE_MS = 25;

    var map = L.map('map', {
        minZoom: 1,
        maxZoom: 16,
        worldCopyJump: true,
        zoomAnimation: false,
        fadeAnimation: false,
        markerZoomAnimation: false
    });
    map.attributionControl.setPrefix('Leaflet');
    map.fitWorld();
    // Web Mercator ends short of the poles; stores beyond can be drawn nowhere.
    var MAX_LATITUDE = L.Projection.SphericalMercator.MAX_LATITUDE;

    // Drawn in a step of its own, after the page has reported its load: the host hands over
    // the store list in that turn of its event loop.
    setTimeout(function () {
        if (window.atlasOutlines) {
            L.geoJSON(window.atlasOutlines, {
                interactive: false,
                attribution: 'Natural Earth',
                style: { color: '#8aa0b4', weight: 1, fillColor: '#3b4a5a', fillOpacity: 1 }
            }).addTo(map);
        }
    }, 0);

    // The stores' markers, in a cluster group made anew for every list: taking 50,000 markers
    // out of a group one by one (clearLayers) held the host for over 100 ms; a new group
    // leaves them to the garbage collector.
    function clusterGroup() {
        var group = L.markerClusterGroup({
            maxClusterRadius: 60,
            disableClusteringAtZoom: UNCLUSTERED_ZOOM,
            spiderfyOnMaxZoom: true,
            showCoverageOnHover: false,
            animate: false,
            chunkedLoading: true,
            chunkInterval: SLICE_MS,
            chunkDelay: 0,
            chunkProgress: function (processed, total) { clusteringProgress(processed, total); }
        });
        group.on('spiderfied unspiderfied', function () { layoutLabels(); });
        // A tap on a store shows its whole name, as hovering does.
        group.on('click', function (event) {
            var element = event.layer.getElement && event.layer.getElement();
            if (element) {
                element.classList.toggle('atlas-open');
            }
        });
        return group.addTo(map);
    }
    var clusters = clusterGroup();

    var fitted = null;          // the stores' bounds last fitted (null: the whole world)
    var keepFitted = false;     // true until the operator moves the map
    var received = [];          // the arguments of every initStores() call, as they came
    var loading = null;         // the list being turned into markers, until all are on the map
    var clustered = null;       // what to do once the cluster group has taken every marker
    var queued = null;          // a list that came while the cluster group was busy

    function escapeHtml(text) {
        return String(text).replace(/[&<>"']/g, function (c) {
            return { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c];
        });
    }

    function showNote(lines) {
        var note = document.getElementById('note');
        note.textContent = lines.join('\n');
        note.hidden = lines.length === 0;
    }

    function isNumberWithin(value, limit) {
        return typeof value === 'number' && isFinite(value) && Math.abs(value) <= limit;
    }

    function storeMarker(store) {
        var name = String(store.storeName);
        var icon = L.divIcon({
            className: 'atlas-store',
            iconSize: [14, 14],
            html: '<span class="atlas-pin"></span><span class="atlas-name">' + escapeHtml(name) + '</span>'
        });
        var marker = L.marker([store.lat, store.lng], {
            icon: icon, title: name, alt: name, keyboard: false, riseOnHover: true
        });
        marker.storeGuid = String(store.storeGuid);
        return marker;
    }

    // Stores that the capped fit still leaves in one cluster are spread out, each with its pin
    // and name; with several clusters in view (or a very large one) the operator opens them.
    function spreadFittedCluster() {
        if (!fitted || map.getZoom() !== FIT_MAX_ZOOM) {
            return;
        }
        var layers = clusters.getLayers();
        var only = null;
        for (var i = 0; i < layers.length; ++i) {
            var shown = clusters.getVisibleParent(layers[i]);
            if (shown && shown !== layers[i]) {
                if (only && only !== shown) {
                    return;
                }
                only = shown;
            }
        }
        if (only && only.getChildCount() <= SPREAD_MAX) {
            only.spiderfy();
        }
    }

    function fit(bounds) {
        fitted = bounds;
        keepFitted = true;
        if (bounds) {
            map.fitBounds(bounds, { padding: [40, 40], maxZoom: FIT_MAX_ZOOM, animate: false });
        } else {
            map.fitWorld({ animate: false });
        }
    }

    function parseStores(text) {
        if (typeof text !== 'string') {
            return null;
        }
        try {
            var stores = JSON.parse(text);
            return Array.isArray(stores) ? stores : null;
        } catch (e) {
            return null;
        }
    }

    // Sorts the list into the stores the map can show and counts the others.
    function sortOut(stores) {
        var result = { shown: [], invalid: 0, beyond: 0, bounds: L.latLngBounds([]) };
        for (var i = 0; i < stores.length; ++i) {
            var store = stores[i];
            if (!store || !isNumberWithin(store.lng, 180) || !isNumberWithin(store.lat, 90)) {
                ++result.invalid;
            } else if (Math.abs(store.lat) > MAX_LATITUDE) {
                ++result.beyond;
            } else {
                result.shown.push(store);
                result.bounds.extend([store.lat, store.lng]);
            }
        }
        return result;
    }

    function noteFor(stores, sorted) {
        var lines = [];
        if (stores.length === 0) {
            lines.push(texts.noStores);
        }
        if (sorted.invalid > 0) {
            lines.push(texts.invalid.replace('%1', sorted.invalid));
        }
        if (sorted.beyond > 0) {
            lines.push(texts.beyond.replace('%1', sorted.beyond));
        }
        return lines;
    }

    // Turns the list into markers in steps, each a timer callback of its own: parse, sort
    // out and fit, make the markers slice by slice, then cluster them in the cluster group's
    // own slices. A later list abandons this one; once the clustering has begun, the later
    // list waits for its end (the group cannot stop it half way).
    function load(text) {
        var job = {};
        loading = job;
        map.removeLayer(clusters);
        clusters = clusterGroup();
        function later(step) {
            setTimeout(function () {
                if (loading === job) {
                    step();
                }
            }, 0);
        }
        function finish() {
            if (loading !== job) {
                return; // a later list came between the last slice and this call, and goes on
            }
            loading = null;
            if (queued !== null) {
                var next = queued;
                queued = null;
                load(next.text);
            } else {
                spreadFittedCluster();
                layoutLabels();
            }
        }
        function makeMarkers(stores, markers) {
            var started = Date.now();
            do {
                markers.push(storeMarker(stores[markers.length]));
            } while (markers.length < stores.length && (markers.length % 100 !== 0 || Date.now() - started < SLICE_MS));
            if (markers.length < stores.length) {
                later(function () { makeMarkers(stores, markers); });
            } else {
                later(function () {
                    clustered = finish;
                    clusters.addLayers(markers, true);
                });
            }
        }
        later(function () {
            var stores = parseStores(text);
            if (!stores) {
                showNote([texts.unreadable]);
                fit(null);
                finish();
                return;
            }
            later(function () {
                var sorted = sortOut(stores);
                showNote(noteFor(stores, sorted));
                fit(sorted.shown.length ? sorted.bounds : null);
                if (sorted.shown.length) {
                    later(function () { makeMarkers(sorted.shown, []); });
                } else {
                    finish();
                }
            });
        });
    }

    // Called by the cluster group after each of its slices.
    function clusteringProgress(processed, total) {
        if (processed === total && clustered) {
            // The group still puts the clusters of the view on the map in this turn.
            setTimeout(clustered, 0);
            clustered = null;
        }
    }

    // Returns at once: the list is read and drawn in later steps (atlasMap.loading()).
    window.initStores = function (text) {
        received.push(Array.prototype.slice.call(arguments));
        if (clustered) {
            queued = { text: text };
        } else {
            load(text);
        }
    };

    // Labels: elided by the style sheet, turned to the pin's left where the right would leave
    // the view, and hidden where they would cover another pin or label (hovering or tapping
    // a pin shows its whole name).
    function Occupied(cell) {
        this.cell = cell;
        this.cells = {};
    }
    Occupied.prototype.each = function (rect, visit) {
        for (var x = Math.floor(rect.left / this.cell); x <= Math.floor(rect.right / this.cell); ++x) {
            for (var y = Math.floor(rect.top / this.cell); y <= Math.floor(rect.bottom / this.cell); ++y) {
                if (visit(x + ',' + y) === false) {
                    return false;
                }
            }
        }
        return true;
    };
    Occupied.prototype.add = function (rect, owner) {
        var cells = this.cells;
        this.each(rect, function (key) {
            (cells[key] = cells[key] || []).push({ rect: rect, owner: owner });
        });
    };
    Occupied.prototype.isFree = function (rect, owner) {
        var cells = this.cells;
        return this.each(rect, function (key) {
            return !(cells[key] || []).some(function (other) {
                return other.owner !== owner && other.rect.left < rect.right && rect.left < other.rect.right &&
                    other.rect.top < rect.bottom && rect.top < other.rect.bottom;
            });
        });
    };

    function relativeRect(element, origin) {
        var r = element.getBoundingClientRect();
        return { left: r.left - origin.left, right: r.right - origin.left, top: r.top - origin.top,
                 bottom: r.bottom - origin.top, width: r.width };
    }

    function layoutLabels() {
        var container = map.getContainer();
        var origin = container.getBoundingClientRect();
        var width = container.clientWidth;
        var pane = map.getPane('markerPane');
        var stores = Array.prototype.slice.call(pane.querySelectorAll('.atlas-store'));
        stores.forEach(function (store) {
            store.classList.remove('atlas-left', 'atlas-label-hidden');
        });
        // Read every box first, then write: one layout pass instead of one per store.
        var occupied = new Occupied(64);
        Array.prototype.forEach.call(pane.children, function (icon) {
            occupied.add(relativeRect(icon, origin), icon);
        });
        var placed = stores.map(function (store) {
            var icon = relativeRect(store, origin);
            var label = relativeRect(store.querySelector('.atlas-name'), origin);
            var left = { left: icon.left - 4 - label.width, right: icon.left - 4, top: label.top, bottom: label.bottom };
            return { store: store, right: label, left: left };
        });
        placed.forEach(function (item) {
            var side = null;
            if (item.right.right <= width && occupied.isFree(item.right, item.store)) {
                side = item.right;
            } else if (item.left.left >= 0 && occupied.isFree(item.left, item.store)) {
                side = item.left;
                item.store.classList.add('atlas-left');
            }
            if (side) {
                occupied.add(side, item.store);
            } else {
                item.store.classList.add('atlas-label-hidden');
            }
        });
    }

    // What the page was handed and what it shows, for the host's checks and for tests.
    window.atlasMap = {
        map: map,
        get clusters() {
            return clusters;
        },
        received: received,
        note: function () {
            var note = document.getElementById('note');
            return note.hidden ? '' : note.textContent;
        },
        // True until the last list handed to initStores() is read and all its markers are on the map.
        loading: function () {
            return loading !== null || queued !== null;
        },
        layoutLabels: layoutLabels
    };

    // Keep the stores in view when the window changes size, until the operator moves the map.
    ['mousedown', 'wheel', 'touchstart', 'keydown'].forEach(function (type) {
        map.getContainer().addEventListener(type, function () { keepFitted = false; });
    });
    map.on('resize', function () {
        if (keepFitted) {
            fit(fitted);
        }
    });
    // Registered after the cluster group's own handlers: the markers of the new view are in
    // place when the labels are laid out.
    map.on('moveend zoomend resize', layoutLabels);
}());

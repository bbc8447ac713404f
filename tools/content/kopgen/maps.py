"""The three match maps. Coordinates are tiles (x right, y down), see mapbuild.py."""
from .mapbuild import MapBuilder

SP = 'Spawns'
PICK = 'Pickups'


def _waiting_room(m, x0, y0, x1, y1, tile='wall_brick'):
    """The closed waiting room where avatars stand before the match starts."""
    m.room(x0, y0, x1, y1, tile, floor='carpet', name='Waiting room')
    m.point('Waiting', 'WaitingPoint', (x0 + x1) / 2, (y0 + y1) / 2, name='WaitingPoint')


def _road_h(m, x0, x1, y0, rows=3):
    m.fill(x0, y0, x1, y0 + rows, 'road')
    mid = y0 + rows // 2
    m.fill(x0, mid, x1, mid + 1, 'road_line_h')


def bank_street():
    m = MapBuilder('Map01', 'Bank Street', 48, 32, 'pavement')
    m.border('wall_brick')
    # The street across the middle, with a zebra crossing.
    _road_h(m, 1, 47, 14)
    m.fill(22, 14, 25, 17, 'crosswalk_h')
    # The bank: marble hall, counters, a vault with the money.
    m.room(2, 2, 17, 12, 'wall_stone', floor='floor_bank', gaps=(('S', 5, 9), ('E', 3, 6)), name='Bank')
    m.solid(5, 5, 9, 6, 'wall_stone', 'Counter')
    m.solid(10, 5, 14, 6, 'wall_stone', 'Counter')
    m.decoration('props/plant', 4, 4)
    m.decoration('props/plant', 15, 4)
    # Shops along the top right.
    m.room(20, 2, 33, 11, 'wall_shop', floor='floor_wood', gaps=(('S', 2, 6), ('S', 8, 11)), name='Shop')
    m.solid(23, 4, 30, 5, 'wall_shop', 'Shelf')
    _waiting_room(m, 36, 2, 47, 10)
    # The park at the bottom left with hedges.
    m.fill(1, 18, 22, 31, 'grass')
    m.fill(3, 20, 8, 23, 'grass_flowers')
    m.solid(6, 24, 14, 25, 'hedge', 'Hedge')
    m.solid(16, 20, 17, 28, 'hedge', 'Hedge')
    m.decoration('props/bench', 10, 21)
    m.decoration('props/lamp_post', 19.5, 19.5)
    # Leaves drifting down over the park.
    m.rect('Effects', 'Particles', 2, 18, 15, 23, name='Falling leaves', sprite='fx/leaf', rate=1.5,
           lifetime=4.0, velocityX=0.4, velocityY=-0.6, spreadX=0.3, spreadY=0.2, maxParticles=10)
    # Crates and bins along the street.
    m.solid(26, 20, 28, 22, 'wall_stone', 'Planter')
    m.solid(26, 26, 28, 28, 'wall_stone', 'Planter')
    m.decoration('props/bin', 34.5, 12.5)
    m.decoration('props/lamp_post', 18.5, 12.5)
    m.decoration('props/lamp_post', 34.5, 18.5)
    # The jail at the bottom right.
    m.jail(33, 20, 10, 8)
    # The bank's notice board: the blackboard chat opens in front of it.
    m.decoration('world/blackboard', 14.5, 8.5, name='Blackboard stand')
    m.block(13.2, 7.8, 15.8, 9.3, 'Blackboard stand')
    m.rect('Interactive', 'Blackboard', 13, 9.3, 16, 11, name='Blackboard')
    m.extra_props.append(('propsToSpawn', 'prop_bin01,prop_cone01,prop_hydrant01,prop_bush01'))

    m.points(SP, 'SpawnRobber', [(4.5, 28.5), (11.5, 28.5), (20, 29), (8, 16), (3.5, 12.5), (27.5, 24)])
    m.points(SP, 'SpawnPolice', [(24, 12.5), (38, 12.5), (44.5, 12.5), (29.5, 16)])
    m.points(PICK, 'MoneyBagSpawn', [(9.5, 9.5), (26.5, 8.5), (12, 16)])
    m.points(PICK, 'ItemSpawn', [(5.5, 16), (20, 22.5), (30.5, 13.5), (10, 27.5), (40, 16)])
    m.points(PICK, 'KupangSpawn', [(5.5, 8.5), (23.5, 7.5), (29.5, 7.5), (4.5, 16), (15, 16),
                                   (27.5, 16), (36, 16), (44, 16), (4.5, 28), (12, 21), (20, 26),
                                   (23.5, 21), (30.5, 28.5), (21.5, 13.5)])
    m.points(PICK, 'PropSpawn', [(8.5, 21.5), (23.5, 24), (31, 21), (40.5, 12.5), (9, 14.5)])
    return m


def harbour():
    m = MapBuilder('Map02', 'Harbour', 50, 34, 'pavement')
    m.border('wall_stone')
    # Sea along the bottom with two piers.
    m.fill(1, 26, 49, 33, 'water')
    m.solid(1, 26, 12, 33, 'water', 'Sea')
    m.solid(17, 26, 31, 33, 'water', 'Sea')
    m.solid(36, 26, 49, 33, 'water', 'Sea')
    m.fill(12, 26, 17, 33, 'dock')
    m.fill(31, 26, 36, 33, 'dock')
    m.fill(1, 23, 49, 26, 'dock')
    # The quay road the dock truck drives.
    _road_h(m, 1, 49, 23)
    m.decoration('props/barrel', 14.5, 31.5)
    m.decoration('props/barrel', 33.5, 31.5)
    # Warehouse at the top left: crates inside, a cold store with an icy floor.
    m.room(2, 2, 18, 12, 'wall_brick', floor='floor_stone', gaps=(('S', 3, 7), ('E', 2, 5)), name='Warehouse')
    m.solid(5, 4, 7, 6, 'container_red', 'Crates')
    m.solid(11, 4, 13, 6, 'container_blue', 'Crates')
    m.floor_zone('Ice', 4, 7, 16, 11, 'ice')
    # Cold mist rising off the cold store's ice.
    m.rect('Effects', 'Particles', 4, 7, 16, 11, name='Cold store mist', sprite='fx/mist', rate=3.0,
           lifetime=3.0, velocityX=0.2, velocityY=0.35, spreadX=0.2, spreadY=0.1, maxParticles=14)
    # Container yard in the middle.
    m.fill(20, 13, 46, 22, 'sand')
    m.solid(22, 15, 26, 17, 'container_red', 'Container')
    m.solid(30, 14, 32, 18, 'container_blue', 'Container')
    m.solid(36, 18, 40, 20, 'container_red', 'Container')
    m.solid(42, 14, 44, 17, 'container_blue', 'Container')
    # Muddy shore patch by the slipway.
    m.floor_zone('Mud', 3, 17, 9, 21, 'mud')
    m.decoration('props/crate', 10.5, 15.5)
    m.decoration('props/lamp_post', 19.5, 22.5)
    m.decoration('props/lamp_post', 37.5, 22.5)
    # The waiting room and the jail at the top right.
    _waiting_room(m, 20, 2, 31, 9)
    m.jail(36, 3, 10, 8)
    # A dock truck along the quay and a dock worker making the rounds of the container yard.
    m.polyline('Traffic', 'VehicleRoute', [(48, 24.5), (2, 24.5)], name='Dock truck', sprite='world/car', speed=6.0)
    m.polyline('Yard', 'WalkerRoute', [(21, 21.5), (35, 21.5), (35, 13), (21, 13)], name='Dock worker',
               sprite='world/walker', moveSpeed=3.0, pauseMove=2.0, randomMove=False, startSpawnDelay=1.0)
    m.extra_props.append(('propsToSpawn', 'prop_barrel01,prop_crate01,prop_cone01'))

    m.points(SP, 'SpawnRobber', [(5, 14.5), (14, 15), (14.5, 24.5), (33.5, 29.5), (22, 24.5), (27.5, 20)])
    m.points(SP, 'SpawnPolice', [(40, 16.5), (46, 21.5), (34.5, 21), (24.5, 11.5)])
    m.points(PICK, 'MoneyBagSpawn', [(9.5, 8.5), (34, 16), (14.5, 30)])
    m.points(PICK, 'ItemSpawn', [(14.5, 8.5), (27.5, 12.5), (41, 23.5), (6, 23.5), (33.5, 24)])
    m.points(PICK, 'KupangSpawn', [(5.5, 8.5), (11, 8.5), (5.5, 14.5), (12, 19), (18, 14.5), (20, 19.5),
                                   (27.5, 19.5), (34.5, 13), (39.5, 13), (46.5, 13), (46, 20), (28, 23.5),
                                   (14.5, 28.5), (33.5, 28.5), (21, 23.5), (44, 23.5)])
    m.points(PICK, 'PropSpawn', [(10, 19), (27.5, 12), (41, 22.5), (22, 20), (14.5, 24.5)])
    return m


def night_market():
    m = MapBuilder('Map07', 'Night Market', 66, 46, 'market_floor')
    m.border('wall_brick')
    # Main road along the top: cars drive along it.
    m.fill(1, 1, 65, 2, 'pavement')
    _road_h(m, 1, 65, 2, rows=4)
    m.fill(1, 6, 65, 7, 'curb_h')
    m.fill(30, 2, 33, 6, 'crosswalk_h')
    m.polyline('Traffic', 'VehicleRoute', [(2, 3.5), (64, 3.5)], name='Car lane', sprite='world/car',
               speed=9.0)
    m.polyline('Traffic', 'VehicleRoute', [(64, 5.0), (2, 5.0)], name='Van lane', sprite='world/car',
               speed=7.0)
    # Market stalls in rows, each a solid counter with an awning.
    for row, y in enumerate((10, 16)):
        for i, x in enumerate(range(6, 28, 7)):
            tile = ('stall_fruit', 'stall_toys', 'stall_food')[(row * 4 + i) % 3]
            m.solid(x, y, x + 4, y + 2, tile, 'Stall')
            m.decoration('props/awning_%s' % ('red' if (row + i) % 2 == 0 else 'blue'), x + 2, y - 0.5, 4, 1)
    # Smoke over the food stalls' grills.
    for x, y in ((20, 10), (13, 16)):
        m.rect('Effects', 'Particles', x + 1, y, x + 3, y + 1, name='Grill smoke', sprite='fx/smoke', rate=2.0,
               lifetime=2.5, velocityX=0.15, velocityY=0.8, spreadX=0.2, spreadY=0.2, maxParticles=8)
    # Confetti for the market's opening: a burst when the map starts, gone after a few seconds.
    m.rect('Effects', 'Particles', 24, 8, 40, 9, name='Opening confetti', sprite='fx/confetti', rate=12.0,
           burst=20, lifetime=2.5, velocityX=0.0, velocityY=-1.2, spreadX=1.0, spreadY=0.4, maxParticles=50,
           autoDeactived=True, duration=4.0)
    # Food court to the right: tables and lamps.
    m.fill(36, 9, 62, 21, 'floor_wood')
    for x, y in ((40, 12), (46, 12), (52, 12), (40, 18), (46, 18), (52, 18)):
        m.solid(x, y, x + 2, y + 1, 'table_wood', 'Table')
        m.decoration('props/lamp_post', x + 1, y - 1.0, 1, 2)
    # The waiting room at the top right corner below the road.
    _waiting_room(m, 56, 8, 65, 15)
    # Ice rink and a muddy flower bed in the park.
    m.fill(1, 24, 30, 45, 'grass')
    m.floor_zone('Ice', 4, 27, 14, 34, 'ice')
    m.floor_zone('Mud', 18, 36, 26, 41, 'mud')
    m.solid(16, 26, 17, 33, 'hedge', 'Hedge')
    # Fireflies over the park's flower bed.
    m.rect('Effects', 'Particles', 18, 34, 28, 42, name='Fireflies', sprite='fx/firefly', rate=2.0,
           lifetime=4.0, velocityX=0.0, velocityY=0.1, spreadX=0.5, spreadY=0.4, maxParticles=12)
    m.polyline('Park', 'WalkerRoute', [(6, 37), (14, 39), (14, 41), (4, 41)], name='Park keeper',
               sprite='world/walker', moveSpeed=4.0, pauseMove=1.0, randomMove=False)
    # A shopper browsing the market aisle between the stall rows, stall to stall at random.
    m.polyline('Market', 'WalkerRoute', [(7, 14), (15, 14), (22, 14), (29, 14)], name='Shopper',
               sprite='world/walker', moveSpeed=2.5, pauseMove=2.5, randomMove=True, firstSpawnRandom=True,
               startSpawnDelay=2.0)
    # A narrow lane where the money bag cannot be passed.
    m.solid(32, 24, 34, 36, 'wall_brick', 'Lane wall')
    m.solid(38, 24, 40, 36, 'wall_brick', 'Lane wall')
    m.fill(34, 24, 38, 36, 'pavement')
    m.rect('Zones', 'NoPass', 34, 24, 38, 36, name='No-pass lane')
    # Arcade corner: the computer and holograms, blackboard, billboard.
    m.room(44, 22, 62, 31, 'wall_shop', floor='floor_marble', gaps=(('W', 3, 7), ('N', 7, 11)), name='Arcade')
    # The computer on its desk; standing in front of it opens the team's hologram screen.
    m.decoration('world/computer', 48, 24.5, name='Computer desk')
    m.block(46.6, 24.3, 49.4, 25.5, 'Computer desk')
    m.rect('Interactive', 'Computer', 46, 25.5, 50, 27.5, name='Computer')
    # The holograms: `sprite` is the picture shown while one is open.
    m.rect('Interactive', 'Hologram', 52, 24, 55, 27, name='Robber hologram', team='Robber',
           sprite='world/hologram_robber')
    m.rect('Interactive', 'Hologram', 56, 24, 59, 27, name='Police hologram', team='Police',
           sprite='world/hologram_police')
    # The blackboard on its stand, the chat opens in front of it.
    m.decoration('world/blackboard', 29.5, 20.5, name='Blackboard stand')
    m.block(28.2, 19.8, 30.8, 21.3, 'Blackboard stand')
    m.rect('Interactive', 'Blackboard', 28, 21.3, 31, 23, name='Blackboard')
    # The billboard sign on two posts; the downloaded picture fills its frame.
    m.rect('Interactive', 'Billboard', 1.5, 7, 4.5, 9, name='Billboard', sprite='world/billboard')
    m.block(1.9, 8.6, 4.1, 9.0, 'Billboard posts')
    m.decoration('world/spotlight', 33, 18, name='Spotlight')
    m.decoration('props/plant', 46, 29)
    m.decoration('props/bench', 22, 25)
    m.decoration('props/barrel', 3, 22.5)
    # The jail at the bottom right.
    m.jail(46, 35, 10, 8)
    m.extra_props.append(('propsToSpawn', 'prop_barrel01,prop_crate01,prop_bin01,prop_cone01'))

    m.points(SP, 'SpawnRobber', [(3, 13), (10, 21), (24, 21), (8, 30.5), (25, 30), (36, 38.5), (20, 14)])
    m.points(SP, 'SpawnPolice', [(40, 8), (49, 9), (60, 20), (44, 21), (63, 38)])
    m.points(PICK, 'MoneyBagSpawn', [(17, 13.5), (50, 15), (10, 38.5), (54, 32)])
    m.points(PICK, 'ItemSpawn', [(3.5, 16), (24, 25.5), (29.5, 30), (58.5, 19.5), (41, 39.5), (13, 20.5)])
    m.points(PICK, 'KupangSpawn', [(3.5, 12.5), (12, 7.5), (25, 7.5), (33.5, 13), (3.5, 19.5), (18, 20.5),
                                   (27, 27), (10, 25), (22, 33), (8, 39), (28, 39.5), (36, 21.5),
                                   (36, 38.5), (43, 15.5), (49, 15.5), (56.5, 18), (59, 18), (41.5, 21.5),
                                   (52, 27.5), (60, 33.5), (42, 39), (61, 39.5)])
    m.points(PICK, 'PropSpawn', [(3.5, 13.5), (23, 20.5), (45, 15.5), (57, 19.5), (21, 28), (42.5, 33.5)])
    return m


ALL = (bank_street, harbour, night_market)
